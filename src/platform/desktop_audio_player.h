#pragma once

#include <QObject>

#include "platform/audio_player.h"
#include "platform/broadcast.h"

class QAudioOutput;
class QMediaPlayer;

namespace platform {

class DesktopAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    explicit DesktopAudioPlayer(QObject* parent = nullptr);
    ~DesktopAudioPlayer() override;

    QCoro::Task<> load(QUrl url) override;
    void play() override;
    void pause() override;
    void seek(base::Millis position) override;

    [[nodiscard]] PlayerState state() const override { return state_; }
    [[nodiscard]] base::Millis position() const override;
    [[nodiscard]] std::optional<base::Millis> duration() const override;

    [[nodiscard]] base::Stream<PlayerState> watchState() const override;
    [[nodiscard]] base::Stream<base::Millis> watchPosition() const override;
    [[nodiscard]] base::Stream<std::optional<base::Millis>> watchDuration() const override;

    // The length of the audio at `url` as a player reads it; none when it cannot be played
    // or its length is not known within a few seconds.
    static QCoro::Task<std::optional<base::Millis>> probeDuration(QUrl url);

private:
    void refreshState();

    QMediaPlayer* player_;
    QAudioOutput* output_;
    PlayerState state_;
    Broadcast<PlayerState> states_;
    Broadcast<base::Millis> positions_;
    Broadcast<std::optional<base::Millis>> durations_;
};

}  // namespace platform
