/*
 * Writes a small file at start and notes the clock at start and stop. start() ends a running
 * recording first, and cancel() is a stop followed by deleting the file. With late stops on,
 * stop() marks the recording as ended at once but returns only after completeStop() resolves the
 * pending promise.
 */
#include "platform/fake_audio_recorder.h"

#include <QFile>
#include <QFileInfo>

#include "base/clock.h"
#include "platform/platform_errors.h"

namespace platform {
namespace {

// Not empty, so that storedDuration() finds a size above zero and can answer from the clock.
constexpr char kPlaceholder[] = "fake m4a";

}  // namespace

FakeAudioRecorder::FakeAudioRecorder(bool permission, QString unavailable)
    : permission_(permission), unavailable_(std::move(unavailable)) {}

QCoro::Task<QString> FakeAudioRecorder::start(QString path, RecordConfig config) {
    if (recording_) co_await stop();
    if (!unavailable_.isEmpty()) throw UnavailableError(unavailable_);
    const QString target = m4aPath(path);
    QFile::remove(target);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw base::Error(QStringLiteral("Couldn't write ") + target);
    file.write(kPlaceholder);
    path_ = target;
    config_ = config;
    recording_ = true;
    startedAt_ = base::Clock::instance().now();
    co_return target;
}

QCoro::Task<std::optional<QString>> FakeAudioRecorder::stop() {
    if (!recording_) co_return std::nullopt;
    recording_ = false;
    ++stops_;
    stoppedAt_ = base::Clock::instance().now();
    // Copied because a start() during the wait below may point path_ at another file.
    const QString path = path_;
    if (stopsLate_) {
        base::Promise<void> done;
        pendingStop_ = done;
        co_await done;
    }
    if (recorded_) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(*recorded_);
    }
    co_return path;
}

QCoro::Task<std::optional<base::Millis>> FakeAudioRecorder::storedDuration(QString path) {
    // An unset outer optional falls through to the file and the clock; a set one with nothing
    // inside answers none.
    if (stored_) co_return *stored_;
    if (QFileInfo(path).size() <= 0) co_return std::nullopt;
    co_return std::chrono::duration_cast<base::Millis>(stoppedAt_ - startedAt_);
}

void FakeAudioRecorder::completeStop() {
    if (!pendingStop_) return;
    base::Promise<void> done = *pendingStop_;
    // Cleared before resolving, so that a stop begun by the resumed caller can store its own
    // promise.
    pendingStop_.reset();
    done.resolve();
}

QCoro::Task<> FakeAudioRecorder::cancel() {
    const std::optional<QString> path = co_await stop();
    if (path) QFile::remove(*path);
}

}  // namespace platform
