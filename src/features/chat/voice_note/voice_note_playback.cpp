/*
 * Plays voice notes through one Session per started note, kept in sessions_ by message id.
 * toggle() creates the session and load() fills its player; once that succeeds, follow()
 * subscribes to the player and play() starts it. From then on the player's reports update the
 * session, changed() tells the view, and view() reads the result back. Erasing a session ends its
 * subscriptions and player, so code that resumes after a wait looks the session up again.
 */
#include "features/chat/voice_note/voice_note_playback.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/firestore/fs_message.h"
#include "features/chat/voice_note/voice_note_time.h"
#include "platform/audio_player.h"
#include "platform/audio_service.h"

namespace {

const QString kTag = QStringLiteral("[voice-note] ");

QString urlOf(const FsMessage& m) {
    return m.attachmentUrl.value_or(QString());
}

}  // namespace

// The subscriptions are declared after the player, so they end before it goes.
struct VoiceNotePlayback::Session {
    std::unique_ptr<platform::AudioPlayer> player;
    // Set once loading has succeeded; until then the view shows the note as loading, and toggle()
    // and seek() leave it alone.
    bool ready = false;
    bool playing = false;
    base::Millis position{0};
    base::Millis duration{0};
    base::Subscription positions;
    base::Subscription durations;
    base::Subscription states;
};

VoiceNotePlayback::VoiceNotePlayback(QObject* parent)
    : QObject(parent),
      storage_(backend::Backend::instance().storage()),
      audio_(platform::AudioService::instance()) {}

// Defined here because Session is complete only in this file, and destroying the map needs its
// full type.
VoiceNotePlayback::~VoiceNotePlayback() = default;

QString VoiceNotePlayback::unplayableText() {
    return QStringLiteral(
        "This voice note can't be played: its file is damaged or in a format this computer "
        "can't play");
}

bool VoiceNotePlayback::accepts(const QString& url) const {
    return !url.isEmpty() && storage_.isStorageUrl(url);
}

VoiceNotePlayback::Session* VoiceNotePlayback::find(const QString& messageId) const {
    const auto it = sessions_.find(messageId);
    return it == sessions_.end() ? nullptr : it->second.get();
}

VoiceNoteView VoiceNotePlayback::view(const FsMessage& message) const {
    VoiceNoteView v;
    v.playable = accepts(urlOf(message)) && !failed_.contains(message.id);
    if (const Session* s = find(message.id)) {
        v.loading = !s->ready;
        v.ready = s->ready;
        v.playing = s->playing;
        v.position = s->position;
        v.duration = s->duration;
    }
    return v;
}

// Sessions are walked in id order. The playing flags follow the players' reports, so a note just
// asked to pause may still count until its report arrives.
QString VoiceNotePlayback::playingId() const {
    for (const auto& [id, session] : sessions_) {
        if (session->playing) return id;
    }
    return QString();
}

void VoiceNotePlayback::toggle(const FsMessage& message) {
    // This also stops a note that failed before from getting a second session.
    if (!view(message).playable) return;
    Session* s = find(message.id);
    if (!s) {
        auto session = std::make_unique<Session>();
        session->player = audio_.createPlayer();
        // Stored before load() starts, since load() finds its session here. A second press during
        // loading finds it too, sees it not ready and starts no second load.
        sessions_[message.id] = std::move(session);
        emit changed(message.id);
        base::runDetached(load(message.id, urlOf(message)), kTag + QStringLiteral("load "));
        return;
    }
    if (!s->ready) return;
    if (s->playing) {
        // The playing flag is not touched here; it changes when the player reports its state to
        // onState().
        s->player->pause();
    } else {
        play(message.id, *s);
    }
}

void VoiceNotePlayback::play(const QString& messageId, Session& session) {
    for (auto& [id, other] : sessions_) {
        if (id != messageId && other->playing) other->player->pause();
    }
    session.player->play();
}

QCoro::Task<> VoiceNotePlayback::load(QString messageId, QString url) {
    QPointer<VoiceNotePlayback> self(this);
    Session* session = find(messageId);
    if (!session) co_return;
    // After the wait this pointer is only compared, not used. A note released and started again
    // has a new session under the same id, and the outcome of the old load must not be applied to
    // it.
    platform::AudioPlayer* player = session->player.get();
    try {
        co_await player->load(QUrl(url));
    } catch (const std::exception& e) {
        base::log(kTag + QStringLiteral("couldn't load ") + messageId + QStringLiteral(": ") +
                  base::errorText(e));
        if (!self) co_return;
        Session* now = find(messageId);
        if (!now || now->player.get() != player) co_return;
        // The session goes and the id is marked failed before the signals, so a listener that
        // calls view() already sees the note as not playable.
        sessions_.erase(messageId);
        failed_.insert(messageId);
        emit changed(messageId);
        emit unplayable(messageId);
        co_return;
    }
    if (!self) co_return;
    // Released while it loaded: its player has gone with it.
    Session* now = find(messageId);
    if (!now || now->player.get() != player) co_return;
    now->ready = true;
    // Subscribed before play(), so that the state change it causes reaches onState().
    follow(messageId, *now);
    play(messageId, *now);
    emit changed(messageId);
}

// The listeners keep the id and look the session up at each report instead of holding the
// reference, which would dangle once the session is erased.
void VoiceNotePlayback::follow(const QString& messageId, Session& session) {
    session.positions =
        session.player->watchPosition().listen([this, messageId](const base::Millis& position) {
            Session* s = find(messageId);
            if (!s) return;
            s->position = position;
            emit changed(messageId);
        });
    session.durations = session.player->watchDuration().listen(
        [this, messageId](const std::optional<base::Millis>& duration) {
            Session* s = find(messageId);
            // A player that does not know its length yet leaves the last known duration in place.
            if (!s || !duration) return;
            s->duration = *duration;
            emit changed(messageId);
        });
    session.states = session.player->watchState().listen(
        [this, messageId](const platform::PlayerState& state) { onState(messageId, state); });
}

void VoiceNotePlayback::onState(const QString& messageId, const platform::PlayerState& state) {
    Session* s = find(messageId);
    if (!s) return;
    s->playing = state.playing;
    if (state.processing == platform::PlayerProcessing::completed) {
        // Played to the end: back to the start, ready to play again.
        s->player->seek(base::Millis(0));
        s->player->pause();
        // Set by hand over what the report said, so the view shows a stopped note at zero without
        // waiting for further reports.
        s->playing = false;
        s->position = base::Millis(0);
    }
    emit changed(messageId);
}

void VoiceNotePlayback::seek(const QString& messageId, double fraction) {
    Session* s = find(messageId);
    if (!s || !s->ready) return;
    const double total = double(VoiceNoteTime::total(s->duration).count());
    // With a total of 8000 ms, 0.25 seeks to 2000 and 1.4 is clamped to 8000.
    const auto target = base::Millis(std::llround(std::clamp(fraction, 0.0, 1.0) * total));
    s->player->seek(target);
    s->position = target;
    emit changed(messageId);
}

void VoiceNotePlayback::keepOnly(const QSet<QString>& shown) {
    // Ids are collected first because erasing inside the loop would invalidate its iterator.
    // failed_ is left as it is, so a note that failed stays disabled when its bubble returns.
    QStringList gone;
    for (const auto& [id, session] : sessions_) {
        if (!shown.contains(id)) gone.append(id);
    }
    for (const QString& id : gone) {
        sessions_.erase(id);
        emit changed(id);
    }
}

void VoiceNotePlayback::releaseAll() {
    keepOnly({});
}
