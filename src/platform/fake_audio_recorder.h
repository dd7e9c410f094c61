#pragma once

#include <QByteArray>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "base/promise.h"
#include "platform/audio_recorder.h"

namespace platform {

// Writes a few placeholder bytes where a recording would go, so callers can send or
// delete the file. A test can give the bytes the finished file holds (a real audio fixture,
// or nothing) and hold a stop back until it lets it complete, as a real recorder's does.
// The stored audio lasts from start to stop on the clock, unless the test says otherwise.
class FakeAudioRecorder final : public AudioRecorder {
public:
    FakeAudioRecorder(bool permission, QString unavailable);

    QCoro::Task<bool> hasPermission() override { co_return permission_; }
    QCoro::Task<QString> start(QString path, RecordConfig config) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<std::optional<base::Millis>> storedDuration(QString path) override;
    QCoro::Task<> cancel() override;
    [[nodiscard]] bool isRecording() const override { return recording_; }

    [[nodiscard]] const RecordConfig& lastConfig() const { return config_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] std::weak_ptr<int> lifetime() const { return alive_; }

    // What the file holds once stopped (it holds placeholder bytes while recording).
    void setRecordedBytes(QByteArray bytes) { recorded_ = std::move(bytes); }
    // What storedDuration() reads back (none: the file does not play).
    void setStoredDuration(std::optional<base::Millis> duration) { stored_ = duration; }
    // Stops wait for completeStop() from now on.
    void setStopsLate(bool late) { stopsLate_ = late; }
    void completeStop();
    [[nodiscard]] bool stopPending() const { return pendingStop_.has_value(); }
    [[nodiscard]] int stopCount() const { return stops_; }

private:
    const bool permission_;
    const QString unavailable_;
    bool recording_ = false;
    QString path_;
    RecordConfig config_;
    std::optional<QByteArray> recorded_;
    std::optional<std::optional<base::Millis>> stored_;
    base::DateTime startedAt_;
    base::DateTime stoppedAt_;
    bool stopsLate_ = false;
    std::optional<base::Promise<void>> pendingStop_;
    int stops_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
