#pragma once

#include <QWidget>

class QLabel;
namespace ui {
class IconButton;
}

// The header while messages are selected: close, the count, and the actions — Reply only
// for a single message, then Copy text, Forward and Delete.
class SelectionBar final : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBar(QWidget* parent = nullptr);

    void setCount(int count);
    [[nodiscard]] QString title() const;

    [[nodiscard]] ui::IconButton* closeButton() const { return close_; }
    [[nodiscard]] ui::IconButton* replyButton() const { return reply_; }
    [[nodiscard]] ui::IconButton* copyButton() const { return copy_; }
    [[nodiscard]] ui::IconButton* forwardButton() const { return forward_; }
    [[nodiscard]] ui::IconButton* deleteButton() const { return delete_; }

signals:
    void closeRequested();
    void replyRequested();
    void copyRequested();
    void forwardRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    ui::IconButton* close_;
    QLabel* title_;
    ui::IconButton* reply_;
    ui::IconButton* copy_;
    ui::IconButton* forward_;
    ui::IconButton* delete_;
};
