#pragma once

#include <QHash>
#include <QStringList>
#include <optional>

#include "base/date_time.h"

namespace media_room {

// Decides who is speaking from the audio levels a room measures: a participant whose level
// reaches the threshold speaks, and goes on speaking for a short hold after it drops, so the
// list does not flicker between words. Loudest first, by a smoothed level; the order changes
// only for a clear difference. Times are on a monotonic clock and are given by the caller.
class SpeakerTracker final {
public:
    static constexpr double kThresholdDb = -40.0;
    static constexpr base::Millis kHold{1000};
    // A speaker passes the one before only when this much louder.
    static constexpr double kOvertakeDb = 3.0;

    // Each answers whether speakers() changed (who or in which order).
    bool addLevel(const QString& identity, double dbfs, base::Millis now);
    // Ends the holds that ran out; for when no level arrives.
    bool advance(base::Millis now);
    // A participant who left or stopped sending audio.
    bool remove(const QString& identity);
    bool clear();

    [[nodiscard]] const QStringList& speakers() const { return speakers_; }

private:
    struct Voice {
        double level = 0;  // smoothed, in dBFS
        std::optional<base::Millis> loudAt;
    };

    [[nodiscard]] bool held(const Voice& voice, base::Millis now) const;
    bool refresh(base::Millis now);

    QHash<QString, Voice> voices_;
    QStringList speakers_;
};

}  // namespace media_room
