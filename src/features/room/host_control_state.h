#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "backend/value.h"
#include "base/subscription.h"
#include "core/firestore/fs_meeting.h"

namespace media_room {
class Room;
}

// The host control sheet's live data and actions: the meeting, its participant rows and the
// media room's participants, read again at every change; one action at a time through the
// meeting-control functions, whose effects come back through the same live data.
class HostControlState final : public QObject {
    Q_OBJECT
public:
    enum class RoomAction { MuteAll, Lock, Record, EndForAll };
    enum class RowAction { PromoteToSpeaker, MakeCohost, MoveToAttendee, Remove, RemoveAndBlock };

    struct RoomButton final {
        RoomAction action = RoomAction::MuteAll;
        QString label;
        bool destructive = false;
        bool enabled = true;
        bool operator==(const RoomButton&) const = default;
    };
    struct RaisedHand final {
        QString id;
        QString name;
        bool operator==(const RaisedHand&) const = default;
    };
    struct Row final {
        QString identity;
        QString label;
        QString role;
        bool muted = false;
        bool handRaised = false;
        QList<RowAction> menu;
        bool operator==(const Row&) const = default;
    };

    HostControlState(QString meetingId, media_room::Room* room, QString openerRole,
                     QObject* parent = nullptr);

    [[nodiscard]] bool isHost() const { return openerRole_ == QLatin1String("host"); }
    [[nodiscard]] bool busy() const { return busy_; }
    // "Webinar" or "Interactive" once the meeting is loaded.
    [[nodiscard]] std::optional<QString> modeChip() const;
    [[nodiscard]] QList<RoomButton> roomButtons() const;
    [[nodiscard]] QList<RaisedHand> raisedHands() const;
    [[nodiscard]] QString inRoomHeading() const;
    [[nodiscard]] bool alone() const;
    [[nodiscard]] QList<Row> rows() const;
    [[nodiscard]] static QString rowActionText(RowAction action);
    [[nodiscard]] static QString roleChipText(const QString& role);

    void press(RoomAction action);
    // After the user answered "End" to the confirmation.
    void endForAll();
    void toggleMute(const QString& identity);
    void act(const QString& identity, RowAction action);
    void letSpeak(const QString& id);
    void lowerHand(const QString& id);

signals:
    void changed();
    void snack(const QString& text);
    void closeRequested();
    // "End for all" was pressed: the sheet asks before endForAll().
    void confirmEndForAll();
    void endedForAll();

private:
    using Action = std::function<QCoro::Task<backend::Fields>()>;
    enum class After { Nothing, Close, EndedForAll };
    void run(Action action, QString success, After after = After::Nothing);
    static QCoro::Task<> runAction(QPointer<HostControlState> self, Action action, QString success,
                                   After after);
    [[nodiscard]] QString roleOf(const QString& uid) const;

    const QString meetingId_;
    QPointer<media_room::Room> room_;
    const QString openerRole_;
    std::optional<FsMeeting> meeting_;
    QHash<QString, MeetingParticipant> rows_;
    QList<MeetingParticipant> rowOrder_;
    bool busy_ = false;
    base::Subscription meetingSub_;
    base::Subscription rowsSub_;
};
