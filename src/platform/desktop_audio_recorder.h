#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "platform/audio_recorder.h"

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace platform {

class DesktopAudioRecorder final : public QObject, public AudioRecorder {
    Q_OBJECT
public:
    explicit DesktopAudioRecorder(QObject* parent = nullptr);
    ~DesktopAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<QString> start(QString path, RecordConfig config) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;
    [[nodiscard]] bool isRecording() const override;

private:
    std::unique_ptr<QMediaCaptureSession> session_;
    QAudioInput* input_ = nullptr;
    QMediaRecorder* recorder_ = nullptr;
    QString path_;
};

}  // namespace platform
