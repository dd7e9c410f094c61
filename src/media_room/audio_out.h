#pragma once

#include <QHash>
#include <QString>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

namespace media_room {

// The room's playback: every received audio stream mixed into one output, with the echo
// probe in front of it that the microphone's echo canceller takes as its reference. Owned by
// the room for as long as it is connected; decoders on GStreamer's threads push into it.
class AudioOut final {
public:
    // `play`: the default output; otherwise `echoChannel` (when set) carries the mix to a test
    // microphone on the same channel, else the mix is dropped.
    AudioOut(bool play, const QString& echoChannel);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // The name the microphone's echo canceller finds the probe by.
    [[nodiscard]] const QString& probeName() const { return probe_; }
    // Mono S16LE 48 kHz; any thread.
    void push(const QString& stream, GstBuffer* buffer);
    // The stream is no longer received.
    void remove(const QString& stream);

    // The caps every pushed buffer must have.
    static constexpr const char* kCaps =
        "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

private:
    GstElement* inputFor(const QString& stream);

    QString probe_;
    GstElement* pipeline_ = nullptr;
    GstElement* mixer_ = nullptr;
    std::mutex mutex_;
    QHash<QString, GstElement*> inputs_;
    // Per stream, where its next buffer plays, in the pipeline's running time.
    QHash<QString, quint64> playout_;
};

}  // namespace media_room
