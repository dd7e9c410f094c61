/*
 * Records the microphone into an audio file. The session, input and recorder are built together by
 * start() and dropped together by release(), so their pointers are either all set or all null.
 */
#pragma once

#include <QObject>
#include <QString>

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
    QCoro::Task<std::optional<base::Millis>> storedDuration(QString path) override;
    QCoro::Task<> cancel() override;
    [[nodiscard]] bool isRecording() const override;

private:
    // Drops the capture session, which closes the microphone.
    void release();

    QMediaCaptureSession* session_ = nullptr;
    QAudioInput* input_ = nullptr;
    QMediaRecorder* recorder_ = nullptr;
    // The target of the latest start; stop() answers with it when the recorder names no local
    // file.
    QString path_;
};

}  // namespace platform
