#pragma once

#include <QWidget>

class QLabel;
class PulseDot;
class VoiceNoteRecorderState;
namespace ui {
class IconButton;
}

// The composer's microphone: a button while idle; while recording a bar with the pulsing
// dot, the running time, Cancel and Send. A finished note leaves through recorded(). When
// the control is hidden (typing brings the send button back, the chat closes) a running
// recording is thrown away.
class VoiceNoteRecorderButton final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceNoteRecorderButton(QWidget* parent = nullptr);
    ~VoiceNoteRecorderButton() override;

    [[nodiscard]] VoiceNoteRecorderState& state() const { return *state_; }
    [[nodiscard]] ui::IconButton* micButton() const { return mic_; }
    [[nodiscard]] ui::IconButton* cancelButton() const { return cancel_; }
    [[nodiscard]] ui::IconButton* sendButton() const { return send_; }
    [[nodiscard]] QLabel* timeLabel() const { return time_; }
    [[nodiscard]] QWidget* bar() const { return bar_; }

signals:
    void recorded(const QString& filePath, const QString& mimeType, int durationSeconds);

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyColours();

    VoiceNoteRecorderState* state_;
    ui::IconButton* mic_;
    QWidget* bar_;
    PulseDot* dot_;
    QLabel* time_;
    ui::IconButton* cancel_;
    ui::IconButton* send_;
};
