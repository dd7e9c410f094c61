#pragma once

#include <QWidget>

class QLineEdit;
namespace ui {
class IconButton;
}

// The header while searching the conversation: back, the search field (focused at once)
// and, while it holds text, a clear button.
class ChatSearchBar final : public QWidget {
    Q_OBJECT
public:
    explicit ChatSearchBar(QWidget* parent = nullptr);

    // The hint depends on the chat: a group can be searched by member.
    void setGroup(bool group);
    // Puts `text` into the field with the cursor at its end, without emitting edited().
    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    void focusField();

    [[nodiscard]] QLineEdit* field() const { return field_; }
    [[nodiscard]] ui::IconButton* backButton() const { return back_; }
    [[nodiscard]] ui::IconButton* clearButton() const { return clear_; }

signals:
    void closed();
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    ui::IconButton* back_;
    QLineEdit* field_;
    ui::IconButton* clear_;
};
