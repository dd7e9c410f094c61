#include "media_room/speaker_tracker.h"

#include <algorithm>

namespace media_room {
namespace {

// Weight of a new report in the smoothed level; reports come every 100 ms or so.
constexpr double kSmoothing = 0.3;

}  // namespace

bool SpeakerTracker::held(const Voice& voice, base::Millis now) const {
    return voice.loudAt && now - *voice.loudAt <= kHold;
}

bool SpeakerTracker::addLevel(const QString& identity, double dbfs, base::Millis now) {
    Voice& voice = voices_[identity];
    const bool speaking = held(voice, now);
    if (dbfs >= kThresholdDb) {
        // Someone who starts speaking is ranked by this level, not by the silence before it.
        voice.level = speaking ? voice.level + kSmoothing * (dbfs - voice.level) : dbfs;
        voice.loudAt = now;
    } else if (speaking) {
        voice.level += kSmoothing * (dbfs - voice.level);
    }
    return refresh(now);
}

bool SpeakerTracker::advance(base::Millis now) {
    return refresh(now);
}

bool SpeakerTracker::remove(const QString& identity) {
    voices_.remove(identity);
    return speakers_.removeAll(identity) > 0;
}

bool SpeakerTracker::clear() {
    voices_.clear();
    const bool had = !speakers_.isEmpty();
    speakers_.clear();
    return had;
}

bool SpeakerTracker::refresh(base::Millis now) {
    // The standing order first, then the newcomers, loudest first.
    QStringList next;
    for (const QString& identity : std::as_const(speakers_)) {
        if (held(voices_.value(identity), now)) next.append(identity);
    }
    QStringList newcomers;
    for (auto it = voices_.cbegin(); it != voices_.cend(); ++it) {
        if (held(*it, now) && !next.contains(it.key())) newcomers.append(it.key());
    }
    std::sort(newcomers.begin(), newcomers.end(), [this](const QString& a, const QString& b) {
        const double la = voices_.value(a).level;
        const double lb = voices_.value(b).level;
        return la != lb ? la > lb : a < b;
    });
    next += newcomers;
    // A speaker moves ahead only past those clearly quieter, so two voices of about the same
    // level keep their places.
    for (qsizetype i = 1; i < next.size(); ++i) {
        for (qsizetype j = i;
             j > 0 && voices_.value(next[j]).level > voices_.value(next[j - 1]).level + kOvertakeDb;
             --j)
            next.swapItemsAt(j, j - 1);
    }
    if (next == speakers_) return false;
    speakers_ = next;
    return true;
}

}  // namespace media_room
