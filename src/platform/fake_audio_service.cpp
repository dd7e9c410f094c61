/*
 * Hands new players and recorders to the caller, who owns them, and notes a raw pointer with a
 * lifetime token for each. The lists skip entries whose token has expired, so a dead object's
 * pointer is not returned. Entries are appended and stay in the registry, which keeps the order of
 * creation.
 */
#include "platform/fake_audio_service.h"

#include <vector>

#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"

namespace platform {

struct FakeAudioService::Registry {
    std::vector<std::pair<std::weak_ptr<int>, FakeAudioPlayer*>> players;
    std::vector<std::pair<std::weak_ptr<int>, FakeAudioRecorder*>> recorders;
};

FakeAudioService::FakeAudioService() : registry_(std::make_shared<Registry>()) {}

FakeAudioService::~FakeAudioService() = default;

std::unique_ptr<AudioRecorder> FakeAudioService::createRecorder() {
    // Permission and support are copied in, so later changes reach just the recorders made
    // afterwards. A non-empty problem text makes start() fail with it.
    auto recorder = std::make_unique<FakeAudioRecorder>(
        permission_, support_.canRecord() ? QString() : support_.problem);
    registry_->recorders.emplace_back(recorder->lifetime(), recorder.get());
    return recorder;
}

std::unique_ptr<AudioPlayer> FakeAudioService::createPlayer() {
    // The player gets the unplayable URLs known now; a later setUnplayable() does not reach it.
    auto player = std::make_unique<FakeAudioPlayer>(unplayable_);
    registry_->players.emplace_back(player->lifetime(), player.get());
    return player;
}

QList<FakeAudioPlayer*> FakeAudioService::players() const {
    QList<FakeAudioPlayer*> out;
    for (const auto& [token, player] : registry_->players) {
        if (!token.expired()) out.append(player);
    }
    return out;
}

QList<FakeAudioRecorder*> FakeAudioService::recorders() const {
    QList<FakeAudioRecorder*> out;
    for (const auto& [token, recorder] : registry_->recorders) {
        if (!token.expired()) out.append(recorder);
    }
    return out;
}

}  // namespace platform
