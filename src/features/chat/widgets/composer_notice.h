#pragma once

#include <QWidget>

class QLabel;

namespace ui {
class Button;
}

// What stands in place of the composer where I cannot write: a line saying why and, where
// I can change that myself, one action ("Unblock").
class ComposerNotice final : public QWidget {
    Q_OBJECT
public:
    explicit ComposerNotice(QWidget* parent = nullptr);

    // An empty action label shows no button.
    void setNotice(const QString& text, const QString& actionLabel);
    [[nodiscard]] QString text() const;
    [[nodiscard]] ui::Button* actionButton() const { return action_; }

signals:
    void actionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* text_;
    ui::Button* action_;
};
