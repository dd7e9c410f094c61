#pragma once

#include <QString>
#include <optional>

#include "base/date_time.h"

struct FsMessage;
struct VoiceNoteView;

// The times a voice note shows, in its bubble and in the recording bar.
class VoiceNoteTime final {
public:
    VoiceNoteTime() = delete;

    // Bytes per second of a note, for its length before the player knows it.
    static constexpr qint64 kFallbackBytesPerSecond = 12000;
    static constexpr qint64 kFallbackMinSeconds = 1;
    static constexpr qint64 kFallbackMaxSeconds = 600;

    // Whether a length says nothing yet: below one millisecond.
    [[nodiscard]] static bool isTooShort(base::Millis length);
    // The length a slider spans: the known length, or one second while it is too short.
    [[nodiscard]] static base::Millis total(base::Millis known);
    // The whole seconds the sender recorded, from the note's name; none without them.
    [[nodiscard]] static std::optional<base::Millis> recordedLength(const FsMessage& message);
    // The note's length before the player knows it: the recorded length, else from its size
    // (size / 12000 whole seconds, 1 to 600).
    [[nodiscard]] static base::Millis fallback(const FsMessage& message);
    // "mm:ss" of the whole seconds; from an hour on "h:mm:ss", so that long notes do not wrap.
    [[nodiscard]] static QString label(base::Millis time);
    // What a bubble's time label shows: the position while playing or once it moved, else
    // the known length, else the length from the size.
    [[nodiscard]] static base::Millis shown(const VoiceNoteView& view, const FsMessage& message);
};
