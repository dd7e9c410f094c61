#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "base/date_time.h"

namespace platform {

enum class AudioEncoder { aacLc };

struct RecordConfig {
    AudioEncoder encoder = AudioEncoder::aacLc;
    int bitRate = 96000;
    int sampleRate = 44100;
    int channels = 1;
};

// Records the microphone into an MPEG-4 audio file (.m4a). One recorder per user of it.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Whether the program may use the microphone.
    [[nodiscard]] virtual QCoro::Task<bool> hasPermission() = 0;
    // Stops a running recording first, gives the path the extension ".m4a", removes an
    // existing file of that name and records to it; gives that path. Fails with
    // UnavailableError when there is no microphone or no AAC encoder. Completes once sound
    // reaches the file, so that what is said from then on is recorded.
    virtual QCoro::Task<QString> start(QString path, RecordConfig config = {}) = 0;
    // The recorded file's path, or none when nothing was recording. Completes once the file
    // is finished.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // The length of the audio a finished file holds, read back from the file; none when it
    // holds no audio that plays.
    virtual QCoro::Task<std::optional<base::Millis>> storedDuration(QString path) = 0;
    // Stops and deletes the file.
    virtual QCoro::Task<> cancel() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;

    // The path with its extension replaced by ".m4a" (added when it has none).
    [[nodiscard]] static QString m4aPath(const QString& path);
};

}  // namespace platform
