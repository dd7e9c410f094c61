#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <optional>

#include "base/date_time.h"
#include "base/stream.h"

namespace platform {

enum class PlayerProcessing { idle, loading, buffering, ready, completed };

struct PlayerState {
    bool playing = false;
    PlayerProcessing processing = PlayerProcessing::idle;

    bool operator==(const PlayerState&) const = default;
};

// Plays one audio source. One player per user of it; destroying it stops playback.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Completes once the source is loaded; fails when it cannot be played.
    virtual QCoro::Task<> load(QUrl url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(base::Millis position) = 0;

    [[nodiscard]] virtual PlayerState state() const = 0;
    [[nodiscard]] virtual base::Millis position() const = 0;
    [[nodiscard]] virtual std::optional<base::Millis> duration() const = 0;

    // Current value first, then every change.
    [[nodiscard]] virtual base::Stream<PlayerState> watchState() const = 0;
    [[nodiscard]] virtual base::Stream<base::Millis> watchPosition() const = 0;
    [[nodiscard]] virtual base::Stream<std::optional<base::Millis>> watchDuration() const = 0;
};

}  // namespace platform
