#include "features/chat/voice_note/voice_note_recorder_state.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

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
    abandon();
}

QString VoiceNoteRecorderState::filePathFor(const QString& folder, base::DateTime now) {
    return folder + QStringLiteral("/zelqo-voice-") +
           QString::number(now.toMillisecondsSinceEpoch()) + QStringLiteral(".m4a");
}

QCoro::Task<> VoiceNoteRecorderState::start() {
    if (phase_ != Phase::Idle) co_return;
    const quint64 generation = ++generation_;
    if (!recorder_) recorder_ = audio_.createRecorder();
    const std::shared_ptr<platform::AudioRecorder> recorder = recorder_;
    phase_ = Phase::Starting;
    emit changed();
    QPointer<VoiceNoteRecorderState> self(this);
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
    startedAt_ = base::Clock::instance().now();
    elapsed_ = base::Millis(0);
    ticker_.start(
        kTick, [this] { tick(); }, true);
    phase_ = Phase::Recording;
    emit changed();
}

void VoiceNoteRecorderState::tick() {
    elapsed_ = std::chrono::duration_cast<base::Millis>(base::Clock::instance().now() - startedAt_);
    emit changed();
}

QCoro::Task<> VoiceNoteRecorderState::stopAndSend() {
    if (phase_ != Phase::Recording) co_return;
    ticker_.stop();
    const quint64 generation = generation_;
    const std::shared_ptr<platform::AudioRecorder> recorder = recorder_;
    const base::Millis elapsed = elapsed_;  // the last tick's
    phase_ = Phase::Stopping;
    emit changed();
    QPointer<VoiceNoteRecorderState> self(this);
    auto current = [&] { return self && generation_ == generation; };
    try {
        const std::optional<QString> path = co_await recorder->stop();
        if (path && !path->isEmpty()) {
            const QFileInfo file(*path);
            if (!current()) {
                // Abandoned while the recorder was finishing the file.
                QFile::remove(*path);
            } else if (!file.isFile() || file.size() <= 0) {
                QFile::remove(*path);
                base::log(kRecorderTag +
                          QStringLiteral("stop failed: the recorder left no audio in ") + *path);
            } else if (elapsed < kShortest) {
                QFile::remove(*path);
                emit notice(QStringLiteral("Hold a moment longer to record a voice note"),
                            kNoticeDuration);
            } else {
                const int seconds =
                    int(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
                emit recorded(*path, mimeType(), seconds);
            }
        }
    } catch (const std::exception& e) {
        base::log(kRecorderTag + QStringLiteral("stop failed: ") + base::errorText(e));
    }
    if (current()) toIdle();
}

void VoiceNoteRecorderState::cancel() {
    if (phase_ == Phase::Idle) return;
    abandon();
    emit changed();
}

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
    recorder_.reset();
}

void VoiceNoteRecorderState::toIdle() {
    ticker_.stop();
    phase_ = Phase::Idle;
    elapsed_ = base::Millis(0);
    emit changed();
}

QCoro::Task<> VoiceNoteRecorderState::discard(std::shared_ptr<platform::AudioRecorder> recorder) {
    try {
        co_await recorder->cancel();
    } catch (const std::exception& e) {
        base::log(kRecorderTag + QStringLiteral("discard failed: ") + base::errorText(e));
    }
}
