#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "base/timer.h"
#include "features/room/call_data_message.h"

namespace media_room {
struct RoomEvent;
}
class CallSessionState;
class MeetingRoomState;

// One line of the in-call chat; my own lines carry the name "You".
struct CallChatLine final {
    QString name;
    QString text;
    bool mine = false;
    bool operator==(const CallChatLine&) const = default;
};

// One reaction floating over the room for a few seconds.
struct FloatingReaction final {
    int id = 0;
    QString emoji;
    QString name;
    bool operator==(const FloatingReaction&) const = default;
};

// The in-call extras carried by the room's data messages: chat lines, reactions and the
// whiteboard, sent to every other participant and applied from them. Who sent a message is the
// room's word (the session's participants); who may draw is the meeting's.
class CallExtrasState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kReactionLife{4000};
    static constexpr int kReactionsShown = 5;

    CallExtrasState(const CallSessionState& session, const MeetingRoomState& meeting,
                    QObject* parent = nullptr);

    // Stops the reactions' timers; nothing is sent or applied afterwards.
    void dispose();
    // A data message another participant sent.
    void onData(const media_room::RoomEvent& event);

    // --- chat and reactions
    [[nodiscard]] const QList<CallChatLine>& chatMessages() const { return chatMessages_; }
    [[nodiscard]] bool chatOpen() const { return chatOpen_; }
    [[nodiscard]] int unreadChat() const { return unreadChat_; }
    void setChatOpen(bool open);
    void sendChat(const QString& text);
    [[nodiscard]] const QList<FloatingReaction>& reactions() const { return reactions_; }
    // At most kReactionsShown, the newest first.
    [[nodiscard]] QList<FloatingReaction> shownReactions() const;
    void sendReaction(const QString& emoji);
    // The name my messages carry: the room's name for me, or "You".
    [[nodiscard]] QString senderName() const;

    // --- the whiteboard
    [[nodiscard]] bool whiteboardOpen() const { return whiteboardOpen_; }
    [[nodiscard]] const QList<WhiteboardStroke>& strokes() const { return strokes_; }
    void toggleWhiteboard();
    void onStrokeDone(const WhiteboardStroke& stroke);
    void clearWhiteboard();

signals:
    // The bar's unread count or the whiteboard's being open changed.
    void changed();
    void chatChanged();
    void reactionsChanged();
    void whiteboardChanged();

private:
    void publishData(const CallDataMessage& message);
    void addReaction(const QString& emoji, const QString& name);
    [[nodiscard]] QString labelFor(const QString& identity) const;
    [[nodiscard]] bool alive() const { return !disposed_; }

    const CallSessionState& session_;
    const MeetingRoomState& meeting_;
    bool disposed_ = false;
    QList<CallChatLine> chatMessages_;
    bool chatOpen_ = false;
    int unreadChat_ = 0;
    QList<FloatingReaction> reactions_;
    int reactionSeq_ = 0;
    std::map<int, std::unique_ptr<base::Timer>> reactionTimers_;
    bool whiteboardOpen_ = false;
    QList<WhiteboardStroke> strokes_;
};
