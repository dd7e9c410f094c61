/*
 * Turns local actions into data messages and incoming messages into local state, then signals what
 * changed. A local action changes this side's own lists and flags directly and goes out through
 * publishData(), without waiting for the send to succeed. Incoming messages all enter at onData(),
 * which decodes them, labels the sender from the participant list and, for the whiteboard, checks
 * the sender's role. Both directions share the chat lines, the reactions and the strokes, so a
 * view needs only those and the signals.
 */
#include "base/async.h"
#include "features/room/start_call_screen_state.h"
#include "media_room/room.h"

// The in-call data messages: chat lines, reactions and the whiteboard, sent to every other
// participant and applied from them.

namespace {

// The room is held through a QPointer, so one that is already gone reads as null and ends the send
// here.
QCoro::Task<> publishQuietly(QPointer<media_room::Room> room, QByteArray payload) {
    if (!room) co_return;
    try {
        co_await room->publishData(std::move(payload), CallDataMessage::kTopic);
    } catch (...) {
        // Nothing is queued or retried: a message the room refuses is lost.
    }
}

}  // namespace

QString StartCallScreenState::senderName() const {
    if (local_ && !local_->name.isEmpty()) return local_->name;
    return QStringLiteral("You");
}

// Without a room or a local participant the message is dropped without a word to the caller; what
// the caller changed locally stays.
void StartCallScreenState::publishData(const CallDataMessage& message) {
    if (!room_ || !local_) return;
    base::runDetached(publishQuietly(QPointer<media_room::Room>(room_.get()), message.encode()),
                      QStringLiteral("[call] data "));
}

// The room vouches for who sent a message (the name its passport carries); the name inside
// the message is only the sender's claim and is never shown.
QString StartCallScreenState::labelFor(const QString& identity, const QString&) const {
    for (const media_room::Participant& p : remotes_) {
        if (p.identity == identity && !p.name.isEmpty()) return p.name;
    }
    // Reached when the identity is not among the remote participants, or is listed there with an
    // empty name.
    return QStringLiteral("Someone");
}

// Checked on the receiving side, because the sender's own canPublish_ check runs only on the
// sender's device. Outside meetings everyone may draw. Until the meeting is there to ask, each
// sender is judged as a plain "participant".
bool StartCallScreenState::senderMayPublish(const QString& identity) const {
    if (!isMeeting_) return true;
    if (meeting_) return roleCanPublish(meeting_->roleFor(identity));
    return roleCanPublish(QStringLiteral("participant"));
}

// A message that does not decode is dropped whole. Chat and reactions are finished inside the
// switch; the three whiteboard kinds leave it to share the permission check and the
// whiteboardChanged() below.
void StartCallScreenState::onData(const media_room::RoomEvent& event) {
    const std::optional<CallDataMessage> message = CallDataMessage::decode(event.data);
    if (!message) return;
    switch (message->kind) {
        case CallDataMessage::Kind::Chat:
            chatMessages_.append(
                CallChatLine{labelFor(event.participant, message->name), message->text, false});
            // Only lines that arrive while the chat is closed count as unread; setChatOpen(true)
            // puts the count back to 0.
            if (!chatOpen_) ++unreadChat_;
            emit chatChanged();
            emit changed();
            return;
        case CallDataMessage::Kind::Reaction:
            addReaction(message->text, labelFor(event.participant, message->name));
            return;
        case CallDataMessage::Kind::WhiteboardOpen:
        case CallDataMessage::Kind::Stroke:
        case CallDataMessage::Kind::WhiteboardClear:
            break;
    }
    // Only those who may publish draw on everyone's board.
    if (!senderMayPublish(event.participant)) return;
    if (message->kind == CallDataMessage::Kind::WhiteboardOpen) {
        // The message carries the resulting state, not a request to flip it, so receiving the same
        // message twice leaves the board as it was after the first.
        whiteboardOpen_ = message->open;
        emit changed();
    } else if (message->kind == CallDataMessage::Kind::Stroke) {
        strokes_.append(message->stroke);
    } else {
        strokes_.clear();
    }
    emit whiteboardChanged();
}

// --- chat

void StartCallScreenState::setChatOpen(bool open) {
    if (!alive() || chatOpen_ == open) return;
    chatOpen_ = open;
    if (open) unreadChat_ = 0;
    emit changed();
}

void StartCallScreenState::sendChat(const QString& text) {
    // Trimmed before it is cut, so leading blanks do not use up the allowed length. Text of blanks
    // only becomes empty and is not sent.
    const QString line = text.trimmed().left(CallDataMessage::kMaxChatChars);
    if (line.isEmpty() || !alive()) return;
    publishData(CallDataMessage::chat(line, senderName()));
    chatMessages_.append(CallChatLine{QStringLiteral("You"), line, true});
    emit chatChanged();
    emit changed();
}

// --- reactions

QList<FloatingReaction> StartCallScreenState::shownReactions() const {
    QList<FloatingReaction> shown;
    // Walks back from the end, so the newest reaction comes first. With ids 4, 5, 6 and room for
    // two, the result is 6, 5.
    for (qsizetype i = reactions_.size() - 1; i >= 0 && shown.size() < kReactionsShown; --i)
        shown.append(reactions_[i]);
    return shown;
}

void StartCallScreenState::sendReaction(const QString& emoji) {
    if (!alive() || emoji.isEmpty()) return;
    publishData(CallDataMessage::reaction(emoji, senderName()));
    addReaction(emoji, QStringLiteral("You"));
}

void StartCallScreenState::addReaction(const QString& emoji, const QString& name) {
    if (!alive()) return;
    // Spent timers are cleared out here, when the next reaction arrives. A timer's own callback
    // must not erase its entry, as that would destroy the timer and the running lambda with it.
    std::erase_if(reactionTimers_, [](const auto& entry) { return !entry.second->isActive(); });
    // Each reaction gets its own id, so when the same person sends the same emoji twice, each
    // timer removes just its own entry.
    const int id = reactionSeq_++;
    reactions_.append(FloatingReaction{id, emoji, name});
    auto timer = std::make_unique<base::Timer>();
    timer->start(kReactionLife, [this, id] {
        reactions_.removeIf([id](const FloatingReaction& r) { return r.id == id; });
        emit reactionsChanged();
    });
    reactionTimers_[id] = std::move(timer);
    emit reactionsChanged();
}

// --- the whiteboard

void StartCallScreenState::toggleWhiteboard() {
    if (!alive() || !canPublish_) return;
    whiteboardOpen_ = !whiteboardOpen_;
    emit whiteboardChanged();
    emit changed();
    publishData(CallDataMessage::whiteboardOpen(whiteboardOpen_, senderName()));
}

void StartCallScreenState::onStrokeDone(const WhiteboardStroke& stroke) {
    // A stroke needs two points to be a line; shorter ones are neither kept nor sent.
    if (!alive() || !canPublish_ || stroke.points.size() < 2) return;
    strokes_.append(stroke);
    emit whiteboardChanged();
    publishData(CallDataMessage::strokeDone(stroke));
}

void StartCallScreenState::clearWhiteboard() {
    if (!alive() || !canPublish_) return;
    strokes_.clear();
    emit whiteboardChanged();
    publishData(CallDataMessage::whiteboardClear());
}
