/*
 * Tells whether this machine can record voice notes, and makes the recorders and players.
 * probeRecorder asks Qt Multimedia afresh on each call, while recorderSupport keeps its first
 * answer. DesktopAudioRecorder::start() uses the probe itself, so it notices a microphone plugged
 * in after that answer was kept.
 */
#include "platform/desktop_audio_service.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaFormat>

#include "base/log.h"
#include "platform/desktop_audio_player.h"
#include "platform/desktop_audio_recorder.h"

namespace platform {
namespace {

constexpr char kTag[] = "[voice-note] ";

}  // namespace

DesktopAudioService::DesktopAudioService() = default;

RecorderSupport DesktopAudioService::probeRecorder() {
    RecorderSupport support;
    QMediaFormat any;
    const auto containers = any.supportedFileFormats(QMediaFormat::Encode);
    const bool container =
        containers.contains(QMediaFormat::Mpeg4Audio) || containers.contains(QMediaFormat::MPEG4);
    // Prefers the same container as DesktopAudioRecorder::start(), so that AAC is checked for the
    // format a recording will use. When neither container is offered, MPEG4 is chosen here too,
    // but the test below has already failed on container.
    QMediaFormat mp4(containers.contains(QMediaFormat::Mpeg4Audio) ? QMediaFormat::Mpeg4Audio
                                                                   : QMediaFormat::MPEG4);
    support.encoderAvailable =
        container &&
        mp4.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
    support.inputAvailable = !QMediaDevices::audioInputs().isEmpty();
    // Only one problem is told: with both encoder and microphone missing, it is the encoder.
    if (!support.encoderAvailable) {
        support.problem = QStringLiteral("No AAC encoder for MPEG-4 audio is installed");
    } else if (!support.inputAvailable) {
        support.problem = QStringLiteral("No microphone found");
    }
    return support;
}

RecorderSupport DesktopAudioService::recorderSupport() const {
    if (!support_) {
        support_ = probeRecorder();
        base::log(QString::fromLatin1(kTag) +
                  QStringLiteral("recorder: AAC-LC encoder %1, audio input %2")
                      .arg(support_->encoderAvailable ? QStringLiteral("available")
                                                      : QStringLiteral("missing"),
                           support_->inputAvailable ? QStringLiteral("available")
                                                    : QStringLiteral("missing")));
    }
    return *support_;
}

std::unique_ptr<AudioRecorder> DesktopAudioService::createRecorder() {
    return std::make_unique<DesktopAudioRecorder>();
}

std::unique_ptr<AudioPlayer> DesktopAudioService::createPlayer() {
    return std::make_unique<DesktopAudioPlayer>();
}

}  // namespace platform
