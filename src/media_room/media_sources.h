#pragma once

#include <QString>

#include "media_room/room_types.h"

namespace media_room {

// Where the captured media comes from: the computer's devices, or generated test media
// (a moving test pattern and a tone) for tests, benchmarks and trying calls on machines
// without devices.
struct MediaSources final {
    bool testMedia = false;
    QString testPattern = QStringLiteral("smpte");
    // Pixels a frame the test pattern scrolls by, so that a picture that is received moves.
    int testPatternSpeed = 0;
    int toneHz = 440;  // 0: a silent microphone
    // The tone in spurts with pauses between, as speech comes: a tone that never stops is what
    // a canceller's noise estimate takes for the room's background.
    bool toneSpurts = false;
    // Test media: the microphone hears only the room's playback, attenuated and late, as a
    // microphone beside a loudspeaker in a silent room would (what echo cancellation is for).
    bool echoPath = false;

    // A GStreamer launch description of the source, or StateError with the reason it is
    // missing ("No camera was found on this computer."). The camera facing away is the
    // computer's second camera; `echoChannel` carries the playback for the echo path.
    [[nodiscard]] QString describe(TrackSource source, CameraFacing facing = CameraFacing::User,
                                   const QString& echoChannel = {}) const;
};

}  // namespace media_room
