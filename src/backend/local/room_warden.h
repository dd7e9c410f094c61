#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "backend/local/room_control.h"
#include "backend/timestamp.h"
#include "backend/value.h"
#include "base/timer.h"

namespace backend::local {

class Engine;
class LocalFunctions;

// The stand-in's side of its media rooms while people are in them: whatever ends a meeting or a
// call (a function, a document write, a time-out) or blocks a member from it takes effect on the
// media server. It follows every open room (callRooms with "open") and the document of its call
// or meeting, lets expired admissions go, and runs the recordings: saving a stopped one in the
// background, and giving up on one that no instance finished saving. It is the room hook of the
// built-in functions (installOn). One per instance of the program; several act alike and do no
// harm. The watch on each room runs beside the media server only, informed by a watch-only
// warden there.
class RoomWarden final : public RoomHook, public std::enable_shared_from_this<RoomWarden> {
public:
    // A recording not saved this long after it stopped is given up.
    static constexpr base::Millis kSaveTimeout{10 * 60'000};
    // How often expired admissions are let go.
    static constexpr base::Millis kSweepInterval{60'000};

    // With `watchOnly`, it only keeps the server's watch on each open room informed (who may
    // publish, who is muted, who is admitted, read from the store) and acts on nothing itself:
    // what runs beside the media server, the only place a room is watched.
    RoomWarden(std::shared_ptr<Engine> store, std::shared_ptr<RoomControl> rooms,
               bool watchOnly = false);
    ~RoomWarden() override;
    RoomWarden(const RoomWarden&) = delete;
    RoomWarden& operator=(const RoomWarden&) = delete;

    void start();
    void stop();

    // The room hook of those functions: "getCallToken" admits through this warden's room
    // control, and a removal, a mute, the end and the recording controls act on the room.
    void installOn(LocalFunctions& functions);

    QCoro::Task<RoomAdmission> admit(RoomEntry entry) override;
    QCoro::Task<> withdrawTokens(QString room, QString roomSecret,
                                 QStringList serverTokens) override;
    // The member's admissions to the room are withdrawn and their feeds put out.
    QCoro::Task<> removeFromRoom(QString room, QString uid) override;
    // The audio of those members, stopped (or let through again) on the server.
    QCoro::Task<> muteInRoom(QString room, QStringList uids, bool mute) override;
    // Everyone out of the room; a running recording is stopped and saved first.
    QCoro::Task<> endRoom(QString room) override;
    // The server records the meeting's room. On failure the meeting's recording status goes
    // back to "none" and the failure is rethrown.
    QCoro::Task<> startRecording(QString meetingId) override;
    // Stops the meeting's recording and saves it in the background; the status then reads
    // "none" again (with "recordingError" when saving failed).
    QCoro::Task<> stopRecording(QString meetingId) override;

    // Lets expired admissions go and closes a room nobody holds one of any more.
    void sweepAdmissions();
    // A save that ran out of time reads "none" again, with its failure.
    void giveUpStaleSaves();
    // For tests: the background saves still running.
    [[nodiscard]] int savesRunning() const { return savesRunning_; }

private:
    struct Watched {
        quint64 document = 0;
        quint64 participants = 0;  // a meeting's host mutes, which hold (watch only)
        quint64 admissions = 0;    // the room's admissions (watch only)
        QList<quint64> blocks;
        QStringList blockPaths;
        bool isMeeting = false;
    };

    void onOpenRooms(const QHash<QString, bool>& rooms);
    void watchRoom(const QString& room, bool isMeeting);
    void unwatchRoom(const QString& room);
    void onMeeting(const QString& room, const std::optional<Fields>& meeting);
    void onCall(const QString& room, const std::optional<Fields>& call);
    void followBlocks(const QString& room, const Fields& call);
    void onBlocksChanged(const QString& room);
    [[nodiscard]] bool mayPublish(const QString& room, const QString& uid) const;
    void onParticipants(const QString& room, const QSet<QString>& muted);
    void informWatch(const QString& room, bool isMeeting);
    void armStaleSaves();
    void act(QCoro::Task<> task, const QString& what);
    static QCoro::Task<> save(std::shared_ptr<RoomWarden> self, QString meetingId,
                              QString recordingId, QString title);

    const std::shared_ptr<Engine> store_;
    const std::shared_ptr<RoomControl> rooms_;
    const bool watchOnly_;
    quint64 openListener_ = 0;
    quint64 savingListener_ = 0;
    QHash<QString, Watched> watched_;
    QHash<QString, Fields> meetings_;          // the latest document of each watched meeting room
    QHash<QString, QSet<QString>> heldMuted_;  // per meeting room, whom the host's mute holds
    QList<Timestamp> savingSince_;
    base::Timer sweep_;
    base::Timer staleSaves_;
    int savesRunning_ = 0;
};

}  // namespace backend::local
