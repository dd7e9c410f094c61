/*
 * Takes a voice note from microphone to finished file through the phases Idle, Starting, Recording
 * and Stopping. start() and stopAndSend() are coroutines that wait on the recorder, and cancel()
 * or destruction can come during any wait. abandon() therefore raises generation_, and each
 * coroutine compares it with the number it began with before touching the object again. The file
 * is deleted on the ways out that do not send it; a note that passes judge() leaves through
 * recorded().
 */
#include "features/chat/voice_note/voice_note_recorder_state.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "platform/audio_recorder.h"
#include "platform/audio_service.h"
#include "platform/folders.h"

namespace {

const QString kRecorderTag = QStringLiteral("[voice-note] ");

}  // namespace

VoiceNoteRecorderState::VoiceNoteRecorderState(QObject* parent)
    : QObject(parent),
      audio_(platform::AudioService::instance()),
      folders_(platform::Folders::instance()),
      recorder_(audio_.createRecorder()) {}

VoiceNoteRecorderState::~VoiceNoteRecorderState() {
    // abandon() and not cancel(), since the latter would emit changed() from an object being
    // destroyed.
    abandon();
}

// The start time in milliseconds gives recordings begun at different moments different files.
QString VoiceNoteRecorderState::filePathFor(const QString& folder, base::DateTime now) {
    return folder + QStringLiteral("/zelqo-voice-") +
           QString::number(now.toMillisecondsSinceEpoch()) + QStringLiteral(".m4a");
}

QCoro::Task<> VoiceNoteRecorderState::start() {
    if (phase_ != Phase::Idle) co_return;
    const quint64 generation = ++generation_;
    // abandon() lets go of the recorder, so the next recording after a cancel makes a new one.
    if (!recorder_) recorder_ = audio_.createRecorder();
    // The local share keeps the recorder alive through the waits even when abandon() resets the
    // member or this object is deleted.
    const std::shared_ptr<platform::AudioRecorder> recorder = recorder_;
    phase_ = Phase::Starting;
    emit changed();
    QPointer<VoiceNoteRecorderState> self(this);
    // self is tested first, so generation_ is not read from a deleted object.
    auto current = [&] { return self && generation_ == generation; };
    try {
        const bool granted = co_await recorder->hasPermission();
        if (!current()) co_return;
        if (!granted) {
            toIdle();
            emit notice(QStringLiteral("Microphone permission needed for voice notes"),
                        kNoticeDuration);
            co_return;
        }
        const QString path = filePathFor(folders_.temporary(), base::Clock::instance().now());
        (void)co_await recorder->start(path, platform::RecordConfig{});
        if (!current()) {
            // Cancelled or abandoned while the recorder was getting ready.
            co_await discard(recorder);
            co_return;
        }
    } catch (const std::exception& e) {
        base::log(kRecorderTag + QStringLiteral("start failed: ") + base::errorText(e));
        if (!current()) co_return;
        toIdle();
        emit notice(QStringLiteral("Couldn't start recording: ") + failureWords(e),
                    kNoticeDuration);
        co_return;
    }
    // Taken only now, so the time spent on the permission question and on getting the recorder
    // ready does not count as recorded.
    startedAt_ = base::Clock::instance().now();
    elapsed_ = base::Millis(0);
    ticker_.start(
        kTick, [this] { tick(); }, true);
    phase_ = Phase::Recording;
    emit changed();
}

void VoiceNoteRecorderState::tick() {
    // Measured from the start and not added up tick by tick, so late ticks cause no drift.
    elapsed_ = std::chrono::duration_cast<base::Millis>(base::Clock::instance().now() - startedAt_);
    emit changed();
}

QCoro::Task<> VoiceNoteRecorderState::stopAndSend() {
    if (phase_ != Phase::Recording) co_return;
    ticker_.stop();
    const quint64 generation = generation_;
    const std::shared_ptr<platform::AudioRecorder> recorder = recorder_;
    // Two lengths are kept: the one last shown decides whether the note is too short, while the
    // exact time up to this stop is what the file's own length is judged against.
    const base::Millis elapsed = elapsed_;  // the last tick's
    const auto recorded =
        std::chrono::duration_cast<base::Millis>(base::Clock::instance().now() - startedAt_);
    // Set before the first wait, so a second call returns at once and abandon() knows that this
    // coroutine will delete the file.
    phase_ = Phase::Stopping;
    emit changed();
    QPointer<VoiceNoteRecorderState> self(this);
    auto current = [&] { return self && generation_ == generation; };
    std::optional<QString> path;
    try {
        path = co_await recorder->stop();
        if (path && path->isEmpty()) path.reset();
        if (path && !current()) {
            // Abandoned while the recorder was finishing the file.
            QFile::remove(*path);
            path.reset();
        }
        if (path) {
            const QFileInfo file(*path);
            if (!file.isFile() || file.size() <= 0) {
                base::log(kRecorderTag +
                          QStringLiteral("stop failed: the recorder left no audio in ") + *path);
                if (current()) emit notice(damagedText(), kNoticeDuration);
                QFile::remove(*path);
            } else if (elapsed < kShortest) {
                QFile::remove(*path);
                emit notice(QStringLiteral("Hold a moment longer to record a voice note"),
                            kNoticeDuration);
            } else {
                co_await handOn(recorder, *path, recorded, self, generation);
            }
        }
    } catch (const std::exception& e) {
        base::log(kRecorderTag + QStringLiteral("stop failed: ") + base::errorText(e));
        // A path is set only if the failure came after the recorder had handed over its file.
        if (path) QFile::remove(*path);
        if (current()) emit notice(damagedText(), kNoticeDuration);
    }
    // After a cancel the phase is Idle already, or belongs to a newer recording that must not be
    // reset.
    if (current()) toIdle();
}

// Everything needed is passed by value and the object is reached through self alone, because it
// can be deleted while the file's length is being read.
QCoro::Task<> VoiceNoteRecorderState::handOn(std::shared_ptr<platform::AudioRecorder> recorder,
                                             QString path, base::Millis recorded,
                                             QPointer<VoiceNoteRecorderState> self,
                                             quint64 generation) {
    // What is sent is what the file holds: its own length names it, and a file that lost
    // what was said is refused instead of going out as if it were whole.
    const std::optional<base::Millis> stored = co_await recorder->storedDuration(path);
    if (!self || self->generation_ != generation) {
        QFile::remove(path);
        co_return;
    }
    const Verdict verdict = judge(recorded, stored);
    if (verdict != Verdict::Whole) {
        base::log(kRecorderTag + QStringLiteral("refused ") + path + QStringLiteral(": recorded ") +
                  QString::number(recorded.count()) + QStringLiteral(" ms, stored ") +
                  (stored ? QString::number(stored->count()) + QStringLiteral(" ms")
                          : QStringLiteral("nothing that plays")));
        QFile::remove(path);
        emit self->notice(verdict == Verdict::Damaged ? damagedText() : partText(recorded, *stored),
                          kNoticeDuration);
        co_return;
    }
    // Whole seconds, cut and not rounded: 7900 ms is sent as 7.
    const int seconds = int(std::chrono::duration_cast<std::chrono::seconds>(*stored).count());
    // From here the file is the listener's; it is not deleted here after a successful hand-over.
    emit self->recorded(path, mimeType(), seconds);
}

VoiceNoteRecorderState::Verdict VoiceNoteRecorderState::judge(base::Millis recorded,
                                                              std::optional<base::Millis> stored) {
    if (!stored || stored->count() <= 0) return Verdict::Damaged;
    // The allowed loss is a tenth of the recording, but at least kLostSlack. For 60000 ms recorded
    // the tenth is 6000; where that is the larger, a stored 54000 is still Whole and 53999 is
    // Partial.
    const base::Millis slack = std::max(kLostSlack, recorded / 10);
    return *stored + slack < recorded ? Verdict::Partial : Verdict::Whole;
}

QString VoiceNoteRecorderState::damagedText() {
    return QStringLiteral(
        "Couldn't send voice note: the recording could not be saved. Please record it again.");
}

// Used only for a Partial verdict, which judge() gives only when a stored length exists.
QString VoiceNoteRecorderState::partText(base::Millis recorded, base::Millis stored) {
    const auto seconds = [](base::Millis t) {
        return QString::number(std::chrono::duration_cast<std::chrono::seconds>(t).count());
    };
    return QStringLiteral(
               "Couldn't send voice note: only %1 s of the %2 s recorded were saved. Please "
               "record it again.")
        .arg(seconds(stored), seconds(recorded));
}

void VoiceNoteRecorderState::cancel() {
    if (phase_ == Phase::Idle) return;
    abandon();
    emit changed();
}

// Ends the current run without a signal, leaving that to cancel(). Raising the generation makes
// every waiting coroutine see itself as outdated when it resumes.
void VoiceNoteRecorderState::abandon() {
    if (phase_ == Phase::Idle) return;
    ++generation_;
    ticker_.stop();
    const Phase was = phase_;
    phase_ = Phase::Idle;
    elapsed_ = base::Millis(0);
    // A stop already under way deletes the file itself when it learns of the new generation;
    // a start under way does so once the recorder has started.
    if (was == Phase::Recording)
        base::runDetached(discard(recorder_), kRecorderTag + QStringLiteral("discard "));
    // discard() has its own share by now, so the old recorder can finish cancelling while the next
    // start() already uses a new one.
    recorder_.reset();
}

// The end of a run that was not cancelled: the generation and the recorder stay, so the caller
// still counts as current and the recorder is used again.
void VoiceNoteRecorderState::toIdle() {
    ticker_.stop();
    phase_ = Phase::Idle;
    elapsed_ = base::Millis(0);
    emit changed();
}

// Uses no members, so it can run on after the object is gone. A failure is only logged, since the
// recording is unwanted by then and the callers have nothing else to try.
QCoro::Task<> VoiceNoteRecorderState::discard(std::shared_ptr<platform::AudioRecorder> recorder) {
    try {
        co_await recorder->cancel();
    } catch (const std::exception& e) {
        base::log(kRecorderTag + QStringLiteral("discard failed: ") + base::errorText(e));
    }
}
