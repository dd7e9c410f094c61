/*
 * Keeps a state, a position and a duration as plain values and broadcasts their changes without
 * playing any sound. State changes go through setState(), which drops repeats, while positions and
 * durations are sent even when equal. The watch streams read the current value through a callback
 * that first checks the player's lifetime token, so it gives a default once the player is gone.
 */
#include "platform/fake_audio_player.h"

#include "platform/platform_errors.h"

namespace platform {

FakeAudioPlayer::FakeAudioPlayer(QSet<QUrl> unplayable) : unplayable_(std::move(unplayable)) {}

QCoro::Task<> FakeAudioPlayer::load(QUrl url) {
    // Checked before any change, so a failed load keeps the earlier source and state.
    if (unplayable_.contains(url))
        throw UnavailableError(QStringLiteral("The audio cannot be played (fake)"));
    source_ = url;
    setState(PlayerState{false, PlayerProcessing::ready});
    co_return;
}

void FakeAudioPlayer::play() {
    setState(PlayerState{true, state_.processing});
}

void FakeAudioPlayer::pause() {
    setState(PlayerState{false, state_.processing});
}

void FakeAudioPlayer::seek(base::Millis position) {
    // Seeking after the end makes the player ready again; otherwise setState() would drop the next
    // finish() as a repeat.
    if (state_.processing == PlayerProcessing::completed)
        setState(PlayerState{state_.playing, PlayerProcessing::ready});
    setPosition(position);
}

void FakeAudioPlayer::setDuration(std::optional<base::Millis> duration) {
    duration_ = duration;
    durations_.send(duration);
}

void FakeAudioPlayer::setPosition(base::Millis position) {
    position_ = position;
    positions_.send(position);
}

void FakeAudioPlayer::finish() {
    // The position moves first, so whoever hears of the completion already reads the end position.
    if (duration_) setPosition(*duration_);
    setState(PlayerState{state_.playing, PlayerProcessing::completed});
}

void FakeAudioPlayer::setState(PlayerState state) {
    if (state == state_) return;
    state_ = state;
    states_.send(state);
}

base::Stream<PlayerState> FakeAudioPlayer::watchState() const {
    std::weak_ptr<int> alive = alive_;
    return states_.watch([alive, this] { return alive.expired() ? PlayerState{} : state_; });
}

base::Stream<base::Millis> FakeAudioPlayer::watchPosition() const {
    std::weak_ptr<int> alive = alive_;
    return positions_.watch(
        [alive, this] { return alive.expired() ? base::Millis(0) : position_; });
}

base::Stream<std::optional<base::Millis>> FakeAudioPlayer::watchDuration() const {
    std::weak_ptr<int> alive = alive_;
    return durations_.watch(
        [alive, this] { return alive.expired() ? std::optional<base::Millis>{} : duration_; });
}

}  // namespace platform
