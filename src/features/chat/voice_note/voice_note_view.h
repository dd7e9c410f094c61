#pragma once

#include "base/date_time.h"

// What a voice-note bubble shows of its player. A note has no player until it is first
// played; until then it is playable (its URL is this program's storage) but not ready.
struct VoiceNoteView final {
    bool playable = false;  // the play button reacts
    bool loading = false;   // the player is opening the note
    bool ready = false;     // loaded: the slider seeks
    bool playing = false;
    base::Millis position{0};
    base::Millis duration{0};  // zero until the player knows it

    friend bool operator==(const VoiceNoteView&, const VoiceNoteView&) = default;
};
