#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "base/timer.h"

namespace platform {
class AudioRecorder;
class AudioService;
class Folders;
}  // namespace platform

// The composer's voice-note control without its widgets: idle, starting, recording (a
// 200 ms ticker refreshes the elapsed time), stopping. A finished note is handed on only
// once the recorder has really stopped and the file plays for as long as was recorded, named
// by the file's own length; a note that is cancelled, too short, abandoned (the control went
// away) or broken is deleted. Each recording has a recorder of its own, so that a late stop
// of one never meets the next.
class VoiceNoteRecorderState final : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Starting, Recording, Stopping };

    static constexpr base::Millis kTick{200};
    static constexpr base::Millis kShortest{800};
    static constexpr base::Millis kNoticeDuration{4000};
    // A file may hold this much (or a tenth of the recording, if more) less than was
    // recorded: the microphone's last moment may not reach it.
    static constexpr base::Millis kLostSlack{1000};

    enum class Verdict { Whole, Partial, Damaged };
    // Whether a file that holds `stored` (none: nothing that plays) keeps a recording of
    // `recorded`.
    [[nodiscard]] static Verdict judge(base::Millis recorded, std::optional<base::Millis> stored);
    [[nodiscard]] static QString damagedText();
    [[nodiscard]] static QString partText(base::Millis recorded, base::Millis stored);

    explicit VoiceNoteRecorderState(QObject* parent = nullptr);
    ~VoiceNoteRecorderState() override;

    [[nodiscard]] Phase phase() const { return phase_; }
    // The bar shows while starting has succeeded and until the stop is done.
    [[nodiscard]] bool showsBar() const {
        return phase_ == Phase::Recording || phase_ == Phase::Stopping;
    }
    [[nodiscard]] base::Millis elapsed() const { return elapsed_; }

    QCoro::Task<> start();
    QCoro::Task<> stopAndSend();
    // Throws the recording away: it stops and its file is deleted, also when a start or a
    // stop is still under way. The control calls it too when it goes away (typing replaced
    // it, the chat closed), so that no unsent note stays behind.
    void cancel();

    // "<folder>/zelqo-voice-<local milliseconds since the epoch>.m4a".
    [[nodiscard]] static QString filePathFor(const QString& folder, base::DateTime now);
    [[nodiscard]] static QString mimeType() { return QStringLiteral("audio/mp4"); }

signals:
    void changed();
    // A finished note; the receiver uploads it.
    void recorded(const QString& filePath, const QString& mimeType, int durationSeconds);
    void notice(const QString& text, base::Millis duration);

private:
    // Stops the recorder and deletes what it wrote; never fails.
    static QCoro::Task<> discard(std::shared_ptr<platform::AudioRecorder> recorder);
    // Checks the finished file and hands it on, or refuses it and says why.
    static QCoro::Task<> handOn(std::shared_ptr<platform::AudioRecorder> recorder, QString path,
                                base::Millis recorded, QPointer<VoiceNoteRecorderState> self,
                                quint64 generation);
    void abandon();
    void toIdle();
    void tick();

    platform::AudioService& audio_;
    platform::Folders& folders_;
    std::shared_ptr<platform::AudioRecorder> recorder_;
    Phase phase_ = Phase::Idle;
    base::DateTime startedAt_;
    base::Millis elapsed_{0};
    base::Timer ticker_;
    // Every start and cancel begins a new generation; a coroutine that resumes in
    // an older one leaves the state alone.
    quint64 generation_ = 0;
};
