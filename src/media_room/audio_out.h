#pragma once

#include <QHash>
#include <QSet>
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
    // microphone on the same channel, else the mix is dropped. A default output that cannot
    // play (no device, no sound server) drops the mix and says so in unavailable().
    AudioOut(bool play, const QString& echoChannel);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Why the member hears nothing though `play` was asked; empty when the sound plays.
    [[nodiscard]] const QString& unavailable() const { return unavailable_; }
    // The name the microphone's echo canceller finds the probe by.
    [[nodiscard]] const QString& probeName() const { return probe_; }
    // Mono S16LE 48 kHz, of the participant `from`; any thread.
    void push(const QString& stream, const QString& from, GstBuffer* buffer);
    // The stream is no longer received.
    void remove(const QString& stream);

    // The caps every pushed buffer must have.
    static constexpr const char* kCaps =
        "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

private:
    // Builds and starts the mix into `sink`; fails when the pipeline cannot be made or started.
    void start(const QString& sink);
    GstElement* inputFor(const QString& stream);

    QString probe_;
    QString unavailable_;
    GstElement* pipeline_ = nullptr;
    GstElement* mixer_ = nullptr;
    std::mutex mutex_;
    QHash<QString, GstElement*> inputs_;
    // Per stream, where its next buffer plays, in the pipeline's running time.
    QHash<QString, quint64> playout_;
    // The streams whose sound has been heard (the decoders' threads only add to it).
    QSet<QString> heard_;
};

}  // namespace media_room
