#pragma once

#include <QByteArray>
#include <memory>

#include "platform/audio_recorder.h"

namespace platform {

// Writes a few placeholder bytes where a recording would go, so callers can send or
// delete the file.
class FakeAudioRecorder final : public AudioRecorder {
public:
    FakeAudioRecorder(bool permission, QString unavailable);

    QCoro::Task<bool> hasPermission() override { co_return permission_; }
    QCoro::Task<QString> start(QString path, RecordConfig config) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;
    [[nodiscard]] bool isRecording() const override { return recording_; }

    [[nodiscard]] const RecordConfig& lastConfig() const { return config_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] std::weak_ptr<int> lifetime() const { return alive_; }

private:
    const bool permission_;
    const QString unavailable_;
    bool recording_ = false;
    QString path_;
    RecordConfig config_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
