#include "platform/desktop_audio_recorder.h"

#include <QAudioInput>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "base/promise.h"
#include "platform/desktop_audio_player.h"
#include "platform/desktop_audio_service.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

// How long a start waits for the microphone's first sound, and a stop for the finished file.
// A loaded machine takes seconds to get its audio flowing.
constexpr int kFirstSoundLimitMs = 15000;
constexpr int kFinishLimitMs = 20000;

}  // namespace

DesktopAudioRecorder::DesktopAudioRecorder(QObject* parent) : QObject(parent) {}

DesktopAudioRecorder::~DesktopAudioRecorder() {
    if (recorder_) recorder_->stop();
}

// A desktop grants every program its microphone; a missing one is told by start().
QCoro::Task<bool> DesktopAudioRecorder::hasPermission() {
    co_return true;
}

bool DesktopAudioRecorder::isRecording() const {
    return recorder_ && recorder_->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<QString> DesktopAudioRecorder::start(QString path, RecordConfig config) {
    QPointer<DesktopAudioRecorder> self(this);
    if (isRecording()) co_await stop();
    if (!self) throw base::StateError(QStringLiteral("The recorder was closed"));
    release();
    const RecorderSupport support = DesktopAudioService::probeRecorder();
    if (!support.canRecord()) throw UnavailableError(support.problem);

    const QString target = m4aPath(path);
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw base::Error(QStringLiteral("Couldn't replace ") + target);
    }
    session_ = new QMediaCaptureSession(this);
    input_ = new QAudioInput(this);
    recorder_ = new QMediaRecorder(this);
    session_->setAudioInput(input_);
    session_->setRecorder(recorder_);
    const auto containers = QMediaFormat().supportedFileFormats(QMediaFormat::Encode);
    QMediaFormat format(containers.contains(QMediaFormat::Mpeg4Audio) ? QMediaFormat::Mpeg4Audio
                                                                      : QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder_->setMediaFormat(format);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setAudioBitRate(config.bitRate);
    recorder_->setAudioSampleRate(config.sampleRate);
    recorder_->setAudioChannelCount(config.channels);
    recorder_->setOutputLocation(QUrl::fromLocalFile(target));
    path_ = target;

    // The recorder says it records as soon as it is asked to, while the microphone's sound
    // may reach the file seconds later; until then what is said is lost. So the start is
    // done once the recorder has written sound (its duration moves above zero).
    base::Promise<void> started;
    QObject context;
    connect(recorder_, &QMediaRecorder::durationChanged, &context, [started](qint64 ms) mutable {
        if (ms > 0) started.resolve();
    });
    connect(recorder_, &QMediaRecorder::recorderStateChanged, &context,
            [started](QMediaRecorder::RecorderState state) mutable {
                if (state == QMediaRecorder::StoppedState) {
                    started.reject(std::make_exception_ptr(
                        UnavailableError(QStringLiteral("The recorder stopped at once"))));
                }
            });
    connect(recorder_, &QMediaRecorder::errorOccurred, &context,
            [started](QMediaRecorder::Error, const QString& text) mutable {
                started.reject(std::make_exception_ptr(
                    UnavailableError(QStringLiteral("Recording failed: ") + text)));
            });
    QTimer::singleShot(kFirstSoundLimitMs, &context, [started]() mutable {
        started.reject(std::make_exception_ptr(
            UnavailableError(QStringLiteral("The microphone sent no sound"))));
    });
    rejectWhenDestroyed(recorder_, &context, started, QStringLiteral("The recorder"));
    QMediaRecorder* recorder = recorder_;
    recorder_->record();
    try {
        co_await started;
    } catch (...) {
        // A failed start gives the microphone back and leaves no file, unless a stop or a
        // newer start already has taken over.
        if (self && recorder_ == recorder) {
            recorder_->stop();
            release();
            QFile::remove(target);
        }
        throw;
    }
    co_return target;
}

QCoro::Task<std::optional<QString>> DesktopAudioRecorder::stop() {
    if (!recorder_ || recorder_->recorderState() == QMediaRecorder::StoppedState)
        co_return std::nullopt;
    base::Promise<void> stopped;
    QObject context;
    connect(recorder_, &QMediaRecorder::recorderStateChanged, &context,
            [stopped](QMediaRecorder::RecorderState state) mutable {
                if (state == QMediaRecorder::StoppedState) stopped.resolve();
            });
    connect(recorder_, &QMediaRecorder::errorOccurred, &context,
            [stopped](QMediaRecorder::Error, const QString& text) mutable {
                stopped.reject(std::make_exception_ptr(
                    base::Error(QStringLiteral("Recording failed: ") + text)));
            });
    QTimer::singleShot(kFinishLimitMs, &context, [stopped]() mutable {
        stopped.reject(std::make_exception_ptr(
            base::Error(QStringLiteral("The recorder did not finish the file"))));
    });
    rejectWhenDestroyed(recorder_, &context, stopped, QStringLiteral("The recorder"));
    // The file is where the recorder says it wrote it.
    const QUrl actual = recorder_->actualLocation();
    const QString path = actual.isLocalFile() ? actual.toLocalFile() : path_;
    QPointer<DesktopAudioRecorder> self(this);
    QMediaRecorder* recorder = recorder_;
    recorder_->stop();
    try {
        co_await stopped;
    } catch (...) {
        if (self && recorder_ == recorder) release();
        throw;
    }
    // The microphone is given back as soon as the note is written, not when the chat closes.
    if (self && recorder_ == recorder) release();
    co_return path;
}

QCoro::Task<std::optional<base::Millis>> DesktopAudioRecorder::storedDuration(QString path) {
    // An empty file holds nothing, and a player would only learn that after a long wait.
    if (QFileInfo(path).size() <= 0) co_return std::nullopt;
    co_return co_await DesktopAudioPlayer::probeDuration(QUrl::fromLocalFile(path));
}

void DesktopAudioRecorder::release() {
    // Later, not now: this may run inside one of the recorder's own signals.
    if (session_) session_->deleteLater();
    if (input_) input_->deleteLater();
    if (recorder_) recorder_->deleteLater();
    session_ = nullptr;
    input_ = nullptr;
    recorder_ = nullptr;
}

QCoro::Task<> DesktopAudioRecorder::cancel() {
    const std::optional<QString> path = co_await stop();
    if (path) QFile::remove(*path);
}

}  // namespace platform
