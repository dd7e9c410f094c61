#pragma once

#include <QString>
#include <memory>

namespace platform {

class AudioPlayer;
class AudioRecorder;

// What this computer can record with: an AAC-LC encoder in MPEG-4 audio, and an audio
// input. `problem` says what is missing, for logs and error texts.
struct RecorderSupport {
    bool encoderAvailable = false;
    bool inputAvailable = false;
    QString problem;

    [[nodiscard]] bool canRecord() const { return encoderAvailable && inputAvailable; }
};

// Makes audio players and recorders.
class AudioService {
public:
    virtual ~AudioService() = default;

    [[nodiscard]] static AudioService& instance();

    [[nodiscard]] virtual RecorderSupport recorderSupport() const = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

}  // namespace platform
