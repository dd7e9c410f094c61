#include "platform/desktop_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>

#include "base/promise.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

PlayerProcessing processingOf(QMediaPlayer::MediaStatus status) {
    switch (status) {
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::InvalidMedia:
            return PlayerProcessing::idle;
        case QMediaPlayer::LoadingMedia:
            return PlayerProcessing::loading;
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            return PlayerProcessing::buffering;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
            return PlayerProcessing::ready;
        case QMediaPlayer::EndOfMedia:
            return PlayerProcessing::completed;
    }
    return PlayerProcessing::idle;
}

}  // namespace

DesktopAudioPlayer::DesktopAudioPlayer(QObject* parent)
    : QObject(parent), player_(new QMediaPlayer(this)), output_(new QAudioOutput(this)) {
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { refreshState(); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { refreshState(); });
    connect(player_, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { positions_.send(base::Millis(ms)); });
    connect(player_, &QMediaPlayer::durationChanged, this, [this] { durations_.send(duration()); });
}

DesktopAudioPlayer::~DesktopAudioPlayer() {
    player_->stop();
}

QCoro::Task<> DesktopAudioPlayer::load(QUrl url) {
    base::Promise<void> loaded;
    QObject context;
    connect(player_, &QMediaPlayer::mediaStatusChanged, &context,
            [loaded](QMediaPlayer::MediaStatus status) mutable {
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                    loaded.resolve();
                if (status == QMediaPlayer::InvalidMedia) {
                    loaded.reject(std::make_exception_ptr(
                        UnavailableError(QStringLiteral("The audio cannot be played"))));
                }
            });
    connect(player_, &QMediaPlayer::errorOccurred, &context,
            [loaded](QMediaPlayer::Error, const QString& text) mutable {
                loaded.reject(std::make_exception_ptr(
                    UnavailableError(QStringLiteral("The audio cannot be played: ") + text)));
            });
    rejectWhenDestroyed(player_, &context, loaded, QStringLiteral("The player"));
    player_->setSource(url);
    co_await loaded;
}

void DesktopAudioPlayer::play() {
    player_->play();
}

void DesktopAudioPlayer::pause() {
    player_->pause();
}

void DesktopAudioPlayer::seek(base::Millis position) {
    player_->setPosition(position.count());
}

base::Millis DesktopAudioPlayer::position() const {
    return base::Millis(player_->position());
}

std::optional<base::Millis> DesktopAudioPlayer::duration() const {
    const qint64 ms = player_->duration();
    if (ms <= 0) return std::nullopt;
    return base::Millis(ms);
}

base::Stream<PlayerState> DesktopAudioPlayer::watchState() const {
    QPointer<const DesktopAudioPlayer> self(this);
    return states_.watch([self] { return self ? self->state() : PlayerState{}; });
}

base::Stream<base::Millis> DesktopAudioPlayer::watchPosition() const {
    QPointer<const DesktopAudioPlayer> self(this);
    return positions_.watch([self] { return self ? self->position() : base::Millis(0); });
}

base::Stream<std::optional<base::Millis>> DesktopAudioPlayer::watchDuration() const {
    QPointer<const DesktopAudioPlayer> self(this);
    return durations_.watch(
        [self] { return self ? self->duration() : std::optional<base::Millis>{}; });
}

void DesktopAudioPlayer::refreshState() {
    const PlayerState next{player_->playbackState() == QMediaPlayer::PlayingState,
                           processingOf(player_->mediaStatus())};
    if (next == state_) return;
    state_ = next;
    states_.send(next);
}

}  // namespace platform
