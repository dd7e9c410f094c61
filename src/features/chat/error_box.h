#pragma once

#include <QWidget>

class QLabel;

// A failure in red on a faint red box.
class ErrorBox final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBox(const QString& message, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};
