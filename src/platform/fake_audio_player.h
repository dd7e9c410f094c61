#pragma once

#include <QSet>

#include "platform/audio_player.h"
#include "platform/broadcast.h"

namespace platform {

// A player driven by the test: loading succeeds unless the URL was marked unplayable,
// and the test moves the position and ends the playback.
class FakeAudioPlayer final : public AudioPlayer {
public:
    explicit FakeAudioPlayer(QSet<QUrl> unplayable = {});

    QCoro::Task<> load(QUrl url) override;
    void play() override;
    void pause() override;
    void seek(base::Millis position) override;

    [[nodiscard]] PlayerState state() const override { return state_; }
    [[nodiscard]] base::Millis position() const override { return position_; }
    [[nodiscard]] std::optional<base::Millis> duration() const override { return duration_; }

    [[nodiscard]] base::Stream<PlayerState> watchState() const override;
    [[nodiscard]] base::Stream<base::Millis> watchPosition() const override;
    [[nodiscard]] base::Stream<std::optional<base::Millis>> watchDuration() const override;

    [[nodiscard]] const QUrl& source() const { return source_; }
    void setDuration(std::optional<base::Millis> duration);
    void setPosition(base::Millis position);
    void finish();
    // Expires when the player goes away.
    [[nodiscard]] std::weak_ptr<int> lifetime() const { return alive_; }

private:
    void setState(PlayerState state);

    const QSet<QUrl> unplayable_;
    QUrl source_;
    PlayerState state_;
    base::Millis position_{0};
    std::optional<base::Millis> duration_;
    Broadcast<PlayerState> states_;
    Broadcast<base::Millis> positions_;
    Broadcast<std::optional<base::Millis>> durations_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
