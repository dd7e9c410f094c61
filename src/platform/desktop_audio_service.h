#pragma once

#include "platform/audio_service.h"

namespace platform {

// Qt Multimedia's players and recorders. The recorder check runs once, on construction,
// and is logged, so a machine without encoder or microphone says so at start.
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
    const RecorderSupport support_;
};

}  // namespace platform
