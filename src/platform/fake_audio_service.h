#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <memory>

#include "platform/audio_service.h"

namespace platform {

class FakeAudioPlayer;
class FakeAudioRecorder;

// Makes fake players and recorders and lets the test reach the ones still alive.
class FakeAudioService final : public AudioService {
public:
    FakeAudioService();
    ~FakeAudioService() override;

    [[nodiscard]] RecorderSupport recorderSupport() const override { return support_; }
    [[nodiscard]] std::unique_ptr<AudioRecorder> createRecorder() override;
    [[nodiscard]] std::unique_ptr<AudioPlayer> createPlayer() override;

    void setRecorderSupport(RecorderSupport support) { support_ = std::move(support); }
    void setMicrophonePermission(bool granted) { permission_ = granted; }
    void setUnplayable(const QUrl& url) { unplayable_.insert(url); }

    // The players and recorders made so far that are still alive, oldest first.
    [[nodiscard]] QList<FakeAudioPlayer*> players() const;
    [[nodiscard]] QList<FakeAudioRecorder*> recorders() const;

private:
    struct Registry;

    RecorderSupport support_{true, true, {}};
    bool permission_ = true;
    QSet<QUrl> unplayable_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace platform
