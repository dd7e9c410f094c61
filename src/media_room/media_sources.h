#pragma once

#include <QString>

#include "media_room/room_types.h"

namespace media_room {

// Where the captured media comes from: the computer's devices, or generated test media
// (a moving test pattern and a tone) for tests and benchmarks on machines without devices.
struct MediaSources final {
    bool testMedia = false;
    QString testPattern = QStringLiteral("smpte");
    int toneHz = 440;  // 0: a silent microphone

    // A GStreamer launch description of the source, or StateError with the reason it is
    // missing ("No camera was found on this computer.").
    [[nodiscard]] QString describe(TrackSource source) const;
};

}  // namespace media_room
