#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace ui {
class IconButton;
}  // namespace ui
class QHBoxLayout;
class QLabel;

// The composer's text field: one line growing to five; Enter breaks the line (the send
// button sends). With a limit set, it never holds more characters than that: a paste is cut
// before it goes in (a huge paste would freeze the window while it is laid out), and typing
// past the limit is undone.
class ComposerField final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;

    explicit ComposerField(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // At most this many characters (UTF-16 units); 0 for no limit.
    void setMaxLength(int length);
    [[nodiscard]] int maxLength() const { return maxLength_; }
    [[nodiscard]] int length() const;

signals:
    // Text past the limit was left out.
    void textCut();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void fitHeight();
    void enforceLimit();

    int maxLength_ = 0;
};

// The bar under the conversation: a rounded pill with the emoji button, the text field
// ("Message") and the attach button, and beside it the send button while the trimmed text
// is not empty, else the voice-note control. It sends nothing itself: it asks.
class Composer final : public QWidget {
    Q_OBJECT
public:
    explicit Composer(QWidget* parent = nullptr);

    [[nodiscard]] ComposerField* field() const { return field_; }
    [[nodiscard]] QString text() const;
    // Puts `text` in the field with the cursor at `cursor` (the end when negative).
    void setText(const QString& text, int cursor = -1);
    void clear();
    void focusField();
    // Puts text in at the cursor (a picked emoji).
    void insertAtCursor(const QString& text);
    // The most characters the field holds; 0 for no limit.
    void setMaxLength(int length);

    // The voice-note control shown while there is nothing to send; the composer takes it.
    // Until one is given a disabled microphone stands there.
    void setVoiceNoteControl(QWidget* control);
    [[nodiscard]] ui::IconButton* sendButton() const { return send_; }
    [[nodiscard]] ui::IconButton* attachButton() const { return attach_; }
    [[nodiscard]] ui::IconButton* emojiButton() const { return emoji_; }
    [[nodiscard]] QWidget* voiceNoteControl() const { return voice_; }
    // Whether the send button stands in place of the voice-note control.
    [[nodiscard]] bool showsSend() const;
    // While I may not post, the bar says why instead of offering the field and the buttons;
    // what was typed stays for when posting is possible again.
    void setRefusal(const std::optional<QString>& text);
    [[nodiscard]] QLabel* refusalLabel() const { return refusal_; }

signals:
    void sendRequested();
    void attachRequested();
    void emojiRequested();
    // Every change of the text or the cursor.
    void edited(const QString& text, int selectionStart, int selectionEnd);
    // Text past the limit was left out of the field.
    void textCut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onChanged();
    void applyColours();

    QWidget* pill_;
    ui::IconButton* emoji_;
    ComposerField* field_;
    ui::IconButton* attach_;
    ui::IconButton* send_;
    QPointer<QWidget> voice_;
    QLabel* refusal_;
    QHBoxLayout* row_;
};
