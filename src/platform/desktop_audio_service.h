#pragma once

#include <optional>

#include "platform/audio_service.h"

namespace platform {

// Qt Multimedia's players and recorders. The recorder check runs once, when the recorder
// is first asked for, and is logged, so a machine without encoder or microphone says so.
class DesktopAudioService final : public AudioService {
public:
    DesktopAudioService();

    [[nodiscard]] RecorderSupport recorderSupport() const override;
    [[nodiscard]] std::unique_ptr<AudioRecorder> createRecorder() override;
    [[nodiscard]] std::unique_ptr<AudioPlayer> createPlayer() override;

    // The check itself: encoders from Qt Multimedia's format support, inputs from the
    // audio devices it lists.
    [[nodiscard]] static RecorderSupport probeRecorder();

private:
    // Starting the media framework takes from half a second to several (a fresh plugin
    // registry): done on first use, never while the window opens.
    mutable std::optional<RecorderSupport> support_;
};

}  // namespace platform
