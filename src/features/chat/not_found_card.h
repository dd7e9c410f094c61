#pragma once

#include <QWidget>

class QAbstractButton;

// A number that belongs to nobody: the number, the message and "Send invite via SMS".
class NotFoundCard final : public QWidget {
    Q_OBJECT
public:
    NotFoundCard(const QString& message, const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QAbstractButton* inviteButton() const { return invite_; }

signals:
    void inviteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* invite_;
};
