/*
 * Plays audio through Qt Multimedia and turns its signals into a load that can be awaited and into
 * streams of state, position and duration. A load sets the source and waits until the media is
 * ready, fails or runs out of time; play, pause and seek act on the same QMediaPlayer. Changes of
 * playback and of media status meet in refreshState, which keeps the last state in state_ and
 * passes on only real changes. probeDuration touches none of this shared state: it builds a player
 * of its own for one file and drops it afterwards.
 */
#include "platform/desktop_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>

#include "base/promise.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

// How long a load waits for the media to be ready, and a probe for a file's length: a broken
// file may leave the media backend waiting for ever.
constexpr int kLoadLimitMs = 20000;
constexpr int kProbeLimitMs = 10000;

// Folds Qt's media statuses into the fewer steps that PlayerState knows. The switch has no
// default, so a compiler can warn about a status added to Qt; the return after it serves values
// outside the enum.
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
    : QObject(parent), player_(new QMediaPlayer), output_(new QAudioOutput(player_)) {
    // Without an audio output QMediaPlayer plays in silence. The output is a child of the player
    // and goes with it, while the player itself has no parent and is deleted by the destructor.
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { refreshState(); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { refreshState(); });
    connect(player_, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { positions_.send(base::Millis(ms)); });
    connect(player_, &QMediaPlayer::durationChanged, this, [this] { durations_.send(duration()); });
}

DesktopAudioPlayer::~DesktopAudioPlayer() {
    // The media player goes on the next turn of the event loop, not now: this player may be
    // dropped from inside one of its signals (a failed load), and the media backend still
    // uses its pipeline after such a signal returns.
    player_->disconnect();
    // Comes after the disconnect, so that the state change it causes no longer reaches
    // refreshState.
    player_->stop();
    player_->deleteLater();
}

QCoro::Task<> DesktopAudioPlayer::load(QUrl url) {
    base::Promise<void> loaded;
    QObject context;
    // Settled on the next turn of the event loop, so that the caller goes on (and may drop
    // this player) only once the media player has returned from its signal.
    auto settle = [&context, loaded](std::exception_ptr error) {
        // The call is queued on the context, so it is dropped if load() has ended and taken the
        // context with it. A null error means success.
        QMetaObject::invokeMethod(
            &context,
            [loaded, error]() mutable {
                if (error) {
                    loaded.reject(error);
                } else {
                    loaded.resolve();
                }
            },
            Qt::QueuedConnection);
    };
    connect(player_, &QMediaPlayer::mediaStatusChanged, &context,
            [settle](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                    settle(nullptr);
                if (status == QMediaPlayer::InvalidMedia) {
                    settle(std::make_exception_ptr(
                        UnavailableError(QStringLiteral("The audio cannot be played"))));
                }
            });
    connect(player_, &QMediaPlayer::errorOccurred, &context,
            [settle](QMediaPlayer::Error, const QString& text) {
                settle(std::make_exception_ptr(
                    UnavailableError(QStringLiteral("The audio cannot be played: ") + text)));
            });
    // The timer fires from the event loop and not from a signal of the player, so it may settle
    // the promise directly. It dies with the context once the load is over.
    QTimer::singleShot(kLoadLimitMs, &context, [loaded]() mutable {
        loaded.reject(std::make_exception_ptr(
            UnavailableError(QStringLiteral("The audio cannot be played: it did not load"))));
    });
    rejectWhenDestroyed(this, &context, loaded, QStringLiteral("The player"));
    // Set only after the connections are made, since the status may already change inside this
    // call.
    player_->setSource(url);
    co_await loaded;
}

QCoro::Task<std::optional<base::Millis>> DesktopAudioPlayer::probeDuration(QUrl url) {
    // Declared before the context, so it is destroyed after it: the handlers that use the raw
    // player pointer are gone before the player is.
    DesktopAudioPlayer probe;
    QMediaPlayer* player = probe.player_;
    base::Promise<bool> done;  // whether the length is known
    QObject context;
    auto settle = [&context, done](bool known) {
        QMetaObject::invokeMethod(
            &context, [done, known]() mutable { done.resolve(known); }, Qt::QueuedConnection);
    };
    // Runs on a change of status and of duration, because either may come last. A loaded file
    // whose duration is still 0 settles nothing yet; a later durationChanged with 3500 does.
    auto check = [player, settle] {
        switch (player->mediaStatus()) {
            case QMediaPlayer::InvalidMedia:
                settle(false);
                return;
            case QMediaPlayer::NoMedia:
            case QMediaPlayer::LoadingMedia:
                return;
            default:
                if (player->duration() > 0) settle(true);
        }
    };
    connect(player, &QMediaPlayer::mediaStatusChanged, &context, check);
    connect(player, &QMediaPlayer::durationChanged, &context, check);
    connect(player, &QMediaPlayer::errorOccurred, &context, [settle] { settle(false); });
    QTimer::singleShot(kProbeLimitMs, &context, [done]() mutable { done.resolve(false); });
    player->setSource(url);
    if (!co_await done) co_return std::nullopt;
    co_return base::Millis(player->duration());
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
    // Qt gives 0 while the length is unknown, which callers get as no value, not as an empty clip.
    if (ms <= 0) return std::nullopt;
    return base::Millis(ms);
}

base::Stream<PlayerState> DesktopAudioPlayer::watchState() const {
    // The function given to the stream may outlive this player. The guarded pointer is then null,
    // and the stream gets a default state in place of a read from a dead object.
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
    // Both signals lead here and several statuses share one step: going from LoadedMedia to
    // BufferedMedia stays ready, so nothing is sent.
    if (next == state_) return;
    // Stored before sending, so a listener that calls state() sees the new value.
    state_ = next;
    states_.send(next);
}

}  // namespace platform
