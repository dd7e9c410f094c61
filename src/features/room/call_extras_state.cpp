#include "features/room/call_extras_state.h"

#include <QPointer>

#include "base/async.h"
#include "features/room/call_session_state.h"
#include "features/room/meeting_room_state.h"
#include "media_room/room.h"

namespace {

// The caller returns without waiting for the send, so the payload is taken by value into the
// coroutine and the room through a QPointer, which reads null once the room is deleted.
QCoro::Task<> publishQuietly(QPointer<media_room::Room> room, QByteArray payload) {
    if (!room) co_return;
    try {
        co_await room->publishData(std::move(payload), CallDataMessage::kTopic);
    } catch (...) {
        // Nothing is queued or retried: a message the room refuses is lost.
    }
}

}  // namespace

CallExtrasState::CallExtrasState(const CallSessionState& session, const MeetingRoomState& meeting,
                                 QObject* parent)
    : QObject(parent), session_(session), meeting_(meeting) {}

void CallExtrasState::dispose() {
    disposed_ = true;
    // The timer callbacks hold a bare this, so the timers go now rather than when their reactions
    // are due; reactions_ itself keeps its entries.
    reactionTimers_.clear();
}

QString CallExtrasState::senderName() const {
    const std::optional<media_room::Participant>& me = session_.localParticipant();
    if (me && !me->name.isEmpty()) return me->name;
    return QStringLiteral("You");
}

void CallExtrasState::publishData(const CallDataMessage& message) {
    media_room::Room* room = session_.room();
    // Without a room or a local participant the message is dropped, while the caller's own list
    // still changes.
    if (!room || !session_.localParticipant()) return;
    base::runDetached(publishQuietly(QPointer<media_room::Room>(room), message.encode()),
                      QStringLiteral("[call] data "));
}

// The server tells who sent a message (the name the gate gave the sender's feed); the name inside
// the message is only the sender's claim and is never shown.
QString CallExtrasState::labelFor(const QString& identity) const {
    for (const media_room::Participant& p : session_.remotes()) {
        if (p.identity == identity && !p.name.isEmpty()) return p.name;
    }
    // Reached for an identity that is not among the remotes, and for one whose name is empty.
    return QStringLiteral("Someone");
}

void CallExtrasState::onData(const media_room::RoomEvent& event) {
    if (!alive()) return;
    const std::optional<CallDataMessage> message = CallDataMessage::decode(event.data);
    if (!message) return;
    switch (message->kind) {
        case CallDataMessage::Kind::Chat:
            chatMessages_.append(CallChatLine{labelFor(event.participant), message->text, false});
            // Counts only while the chat is closed; setChatOpen(true) sets it back to zero.
            if (!chatOpen_) ++unreadChat_;
            emit chatChanged();
            emit changed();
            return;
        case CallDataMessage::Kind::Reaction:
            addReaction(message->text, labelFor(event.participant));
            return;
        case CallDataMessage::Kind::WhiteboardOpen:
        case CallDataMessage::Kind::Stroke:
        case CallDataMessage::Kind::WhiteboardClear:
            // The board's three kinds leave the switch to share the permission check below; chat
            // and reactions need no such right and have already returned.
            break;
    }
    // Only those who may publish draw on everyone's board.
    if (!meeting_.mayPublish(event.participant)) return;
    if (message->kind == CallDataMessage::Kind::WhiteboardOpen) {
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

void CallExtrasState::setChatOpen(bool open) {
    if (!alive() || chatOpen_ == open) return;
    chatOpen_ = open;
    if (open) unreadChat_ = 0;
    emit changed();
}

void CallExtrasState::sendChat(const QString& text) {
    // Trimmed before it is cut, so outer spaces do not use up the limit: 4,005 characters with 3
    // leading spaces become 4,002 and then 4,000. My own list gets the same cut line that is sent.
    const QString line = text.trimmed().left(CallDataMessage::kMaxChatChars);
    if (line.isEmpty() || !alive()) return;
    publishData(CallDataMessage::chat(line, senderName()));
    chatMessages_.append(CallChatLine{QStringLiteral("You"), line, true});
    emit chatChanged();
    emit changed();
}

// --- reactions

QList<FloatingReaction> CallExtrasState::shownReactions() const {
    QList<FloatingReaction> shown;
    // Walks back from the newest: with seven reactions it takes indices 6, 5, 4, 3 and 2.
    for (qsizetype i = reactions_.size() - 1; i >= 0 && shown.size() < kReactionsShown; --i)
        shown.append(reactions_[i]);
    return shown;
}

void CallExtrasState::sendReaction(const QString& emoji) {
    if (!alive() || emoji.isEmpty()) return;
    publishData(CallDataMessage::reaction(emoji, senderName()));
    addReaction(emoji, QStringLiteral("You"));
}

void CallExtrasState::addReaction(const QString& emoji, const QString& name) {
    if (!alive()) return;
    // A timer's callback removes its reaction but leaves the timer in the map, since erasing it
    // there would destroy the timer whose callback is running. The finished ones are swept here.
    std::erase_if(reactionTimers_, [](const auto& entry) { return !entry.second->isActive(); });
    // The callback finds its reaction by this id, not by index, because positions shift as older
    // reactions are removed.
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

void CallExtrasState::toggleWhiteboard() {
    if (!alive() || !meeting_.canPublish()) return;
    whiteboardOpen_ = !whiteboardOpen_;
    emit whiteboardChanged();
    emit changed();
    // Sends the new state rather than a toggle, so a receiver sets the value and a repeated
    // message does not flip its board.
    publishData(CallDataMessage::whiteboardOpen(whiteboardOpen_, senderName()));
}

void CallExtrasState::onStrokeDone(const WhiteboardStroke& stroke) {
    // A stroke needs two points to have a line between them; a shorter one is neither kept nor
    // sent.
    if (!alive() || !meeting_.canPublish() || stroke.points.size() < 2) return;
    strokes_.append(stroke);
    emit whiteboardChanged();
    publishData(CallDataMessage::strokeDone(stroke));
}

void CallExtrasState::clearWhiteboard() {
    if (!alive() || !meeting_.canPublish()) return;
    // Only the strokes go; whether the board is open is separate state and stays as it was.
    strokes_.clear();
    emit whiteboardChanged();
    publishData(CallDataMessage::whiteboardClear());
}
