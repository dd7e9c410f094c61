/*
 * Keeps the media rooms in line with the store. A listener on the open rooms decides which are
 * watched; each watched room then follows its meeting or call document, whose changes end the room
 * or remove blocked members. With watchOnly_ set, these listeners change no records and instead
 * feed RoomControl the facts it checks the room against. A recording moves a meeting's status from
 * "recording" through "processing" to "none", and the id on the room's record decides who may stop
 * it. The coroutines hold a shared_ptr to the warden, so one must own it before they are called.
 */
#include "backend/local/room_warden.h"

#include <algorithm>

#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/local_functions.h"
#include "backend/local/room_control.h"
#include "backend/local/room_records.h"
#include "backend/local/step.h"
#include "backend/path.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"

namespace backend::local {
namespace {

// An admission is let go this long after it expired (its holder's server session is gone).
constexpr qint64 kAdmissionGraceSeconds = 60;
// Serves both as a status value on the meeting and as the name of the field on the room's record
// that holds the running recording's id.
const QString kRecording = QStringLiteral("recording");
const QString kProcessing = QStringLiteral("processing");
const QString kStatus = QStringLiteral("recordingStatus");

QString meetingPath(const QString& id) {
    return QStringLiteral("meetings/") + id;
}

// The whole division drops the fraction: 1,999,999 microseconds give 1. The unit matches an
// admission's expiresAt.
qint64 nowSeconds() {
    return base::Clock::instance().now().toMicrosecondsSinceEpoch() / 1'000'000;
}

void logFailure(const QString& what, std::exception_ptr error) {
    base::log(QStringLiteral("[rooms] ") + what + QStringLiteral(" failed: ") +
              base::errorText(error));
}

// Once "open" turns false the room leaves this result, and onOpenRooms then stops watching it.
QueryData openRooms() {
    QueryData q;
    q.collectionPath = QStringLiteral("callRooms");
    q.filters.append(Filter{QStringLiteral("open"), FilterOp::Equal, Value(true)});
    return q;
}

// The host's mutes of a room's members (room_records.h): each holds on the server until the
// host asks to unmute, whatever the member does meanwhile.
QueryData holdsOf(const QString& room) {
    QueryData q;
    q.collectionPath = room_records::holdsPath(room);
    return q;
}

QueryData savingMeetings() {
    QueryData q;
    q.collectionPath = QStringLiteral("meetings");
    q.filters.append(Filter{kStatus, FilterOp::Equal, Value(kProcessing)});
    return q;
}

// A deleted meeting is over, but one with an empty or unknown status is taken as still going.
bool meetingIsOver(const std::optional<Fields>& meeting) {
    if (!meeting) return true;
    const QString status = textOf(*meeting, QStringLiteral("status"));
    return status == QLatin1String("ended") || status == QLatin1String("cancelled");
}

// Follows the same rule as for meetings, with the end states of a call.
bool callIsOver(const std::optional<Fields>& call) {
    if (!call) return true;
    const QString status = textOf(*call, QStringLiteral("status"));
    return status == QLatin1String("ended") || status == QLatin1String("rejected") ||
           status == QLatin1String("missed");
}

// The blocks that keep two members of a call apart, as "getCallToken" judges them: between
// the two of a one-to-one call, and between the caller and each other member of a group call.
QStringList blockPathsOf(const Fields& call) {
    const QStringList members = callMembers(call);
    QList<std::pair<QString, QString>> pairs;
    if (members.size() == 2) {
        pairs.append({members[0], members[1]});
    } else {
        // With caller a and members a, b and c, the pairs are a-b and a-c, which give four paths.
        // A block between b and c is not looked at.
        const QString caller = textOf(call, QStringLiteral("callerId"));
        for (const QString& m : members) {
            if (!caller.isEmpty() && m != caller) pairs.append({caller, m});
        }
    }
    QStringList paths;
    for (const auto& [a, b] : pairs) {
        // An empty id would leave a gap in the path, and nobody can be kept apart from themselves.
        if (a.isEmpty() || b.isEmpty() || a == b) continue;
        // Either of the two may have written the block, so both directions are listed.
        paths.append(QStringLiteral("users/%1/blocked/%2").arg(a, b));
        paths.append(QStringLiteral("users/%1/blocked/%2").arg(b, a));
    }
    return paths;
}

// One conditional change of a meeting's recording fields, tried again while other writes get
// in between; nothing when `onlyIf` no longer holds for the status.
void setRecordingFields(Engine& store, const QString& meetingId, const QString& onlyIf,
                        const Fields& update) {
    const QString path = meetingPath(meetingId);
    (void)tryInSteps<bool>(store, [&](Step& step) {
        // The status is checked in the same step as the update, so a late caller cannot overwrite
        // a status that has moved on. A missing meeting is left missing. The result is dropped, so
        // callers do not learn whether anything changed.
        const std::optional<Fields> doc = step.read(path);
        if (!doc || textOf(*doc, kStatus) != onlyIf) return false;
        step.update(path, update);
        return true;
    });
}

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
Fields savingNow() {
    return {{kStatus, kProcessing},
            {QStringLiteral("recordingSavingSince"), Value::serverTimestamp()}};
}

// Merged, so the room's secret and its "open" flag stay as they are.
Write recordingIdWrite(const QString& room, const QString& id) {
    return Write{Write::Type::Merge, room_records::roomPath(room), {{kRecording, id}}};
}

// Without an error the recordingError of an earlier try is removed, so a meeting does not keep an
// old failure after a good save.
Fields recordingDone(const std::optional<QString>& error) {
    Fields f{{kStatus, QStringLiteral("none")},
             {QStringLiteral("recordingSavingSince"), Value::deleteField()}};
    f.insert(QStringLiteral("recordingError"), error ? Value(*error) : Value::deleteField());
    return f;
}

// Takes the room's running recording for this caller alone: whoever removes it from the room's
// record stops and saves it.
std::optional<QString> claimRecording(Engine& store, const QString& room) {
    const QString path = room_records::roomPath(room);
    // Reading and removing the id are one step. Of two callers at once, one gets the id and the
    // other reads an empty string.
    const std::optional<QString> claimed = tryInSteps<QString>(store, [&path](Step& step) {
        const std::optional<Fields> doc = step.read(path);
        const QString id = doc ? textOf(*doc, kRecording) : QString();
        if (!id.isEmpty()) step.update(path, {{kRecording, Value::deleteField()}});
        return id;
    });
    // A step that could not be completed, a missing room and a room without a recording all answer
    // the same: there is nothing for this caller to stop.
    if (!claimed || claimed->isEmpty()) return std::nullopt;
    return claimed;
}

// A missing or empty title falls back to a fixed one, so saveRecording is not given an empty
// title.
QString titleOf(Engine& store, const QString& meetingId) {
    const auto doc = store.read(meetingPath(meetingId), Identity::standIn());
    const QString title = doc ? textOf(doc->data, QStringLiteral("title")) : QString();
    return title.isEmpty() ? QStringLiteral("Zelqo meeting") : title;
}

}  // namespace

// Nothing is followed until start(): weak_from_this() and shared_from_this() work only once a
// shared_ptr owns the warden, which is not yet so in a constructor.
RoomWarden::RoomWarden(std::shared_ptr<Engine> store, std::shared_ptr<RoomControl> rooms,
                       bool watchOnly)
    : store_(std::move(store)), rooms_(std::move(rooms)), watchOnly_(watchOnly) {}

// The listeners hold a plain `this`, so they must be gone before the members are.
RoomWarden::~RoomWarden() {
    stop();
}

void RoomWarden::start() {
    // A listener id of 0 means not listening. A second start() therefore does nothing until stop()
    // has run.
    if (openListener_ != 0) return;
    openListener_ = store_->listenQuery(
        openRooms(), [] { return Identity::standIn(); },
        [this](const ResultList& rooms) {
            // Maps each open room to whether it is a meeting; a room of any other kind, or of
            // none, is treated as a call.
            QHash<QString, bool> open;
            for (const ResultDoc& r : rooms)
                open.insert(r.id,
                            textOf(r.data, QStringLiteral("kind")) == QLatin1String("meeting"));
            onOpenRooms(open);
        },
        [](std::exception_ptr e) { logFailure(QStringLiteral("following the open rooms"), e); });
    // A watch-only warden goes no further: it neither times out saves nor sweeps admissions.
    if (watchOnly_) return;
    savingListener_ = store_->listenQuery(
        savingMeetings(), [] { return Identity::standIn(); },
        [this](const ResultList& meetings) {
            // Each result is the full list of meetings being saved, so the old times are replaced
            // and the timer is set afresh.
            savingSince_.clear();
            for (const ResultDoc& m : meetings) {
                const auto since =
                    m.data.value(QStringLiteral("recordingSavingSince")).asTimestamp();
                // A meeting without a start time still takes a place in the list, so the timer is
                // armed for it too; giveUpStaleSaves then gives it up without comparing times.
                savingSince_.append(since.value_or(Timestamp{}));
            }
            armStaleSaves();
        },
        [](std::exception_ptr e) { logFailure(QStringLiteral("following the saves"), e); });
    sweep_.start(
        kSweepInterval, [this] { sweepAdmissions(); }, true);
}

// May be called more than once, as the ids go back to 0 and unknown rooms are skipped.
void RoomWarden::stop() {
    if (openListener_ != 0) store_->unlisten(openListener_);
    if (savingListener_ != 0) store_->unlisten(savingListener_);
    openListener_ = 0;
    savingListener_ = 0;
    // keys() returns a copy, which lets unwatchRoom erase from watched_ during the loop.
    for (const QString& room : watched_.keys()) unwatchRoom(room);
    sweep_.stop();
    staleSaves_.stop();
}

// A weak reference is handed over, so the functions do not keep the warden alive through it.
void RoomWarden::installOn(LocalFunctions& functions) {
    functions.setRoomHook(weak_from_this());
}

QCoro::Task<RoomAdmission> RoomWarden::admit(RoomEntry entry) {
    return rooms_->admit(std::move(entry));
}

// With an empty list of feeds, only the tokens are withdrawn and no admission record is touched.
QCoro::Task<> RoomWarden::withdrawTokens(QString room, QString roomSecret,
                                         QStringList serverTokens) {
    return rooms_->remove(std::move(room), std::move(roomSecret), QStringList(),
                          std::move(serverTokens));
}

// --- the rooms

void RoomWarden::onOpenRooms(const QHash<QString, bool>& rooms) {
    // With a and b watched and b and c now open, a is dropped, c is added and b keeps its
    // listeners. Rooms present in both are left alone, so an unrelated change does not restart
    // them.
    for (const QString& room : watched_.keys()) {
        if (!rooms.contains(room)) unwatchRoom(room);
    }
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it) {
        if (!watched_.contains(it.key())) watchRoom(it.key(), it.value());
    }
}

void RoomWarden::watchRoom(const QString& room, bool isMeeting) {
    // The entry marks the room as watched before its listener is set up. Its kind is fixed here:
    // onOpenRooms skips a room already watched, so a later change of kind is not picked up.
    Watched& w = watched_[room];
    w.isMeeting = isMeeting;
    const QString path =
        (isMeeting ? QStringLiteral("meetings/") : QStringLiteral("calls/")) + room;
    w.document = store_->listenDocument(
        path, [] { return Identity::standIn(); },
        [this, room, isMeeting](const std::optional<StoredDoc>& doc) {
            const std::optional<Fields> data =
                doc ? std::optional<Fields>(doc->data) : std::nullopt;
            if (isMeeting)
                onMeeting(room, data);
            else
                onCall(room, data);
        },
        [room](std::exception_ptr e) { logFailure(QStringLiteral("following ") + room, e); });
    // Comes after the document's listener, as informWatch expects the room's entry to exist and
    // checks whether it still does.
    if (watchOnly_) informWatch(room, isMeeting);
}

// The watch on the room, as the store says who may publish, who is muted and who is admitted.
void RoomWarden::informWatch(const QString& room, bool isMeeting) {
    QueryData admissions;
    admissions.collectionPath = room_records::roomPath(room) + QStringLiteral("/admissions");
    // The list itself is ignored. The change only prompts a recheck, and the holders are read from
    // the store when RoomControl asks for them through the callback given below.
    const quint64 held = store_->listenQuery(
        admissions, [] { return Identity::standIn(); },
        [this, room](const ResultList&) {
            if (watched_.contains(room)) rooms_->recheck(room);
        },
        [room](std::exception_ptr e) {
            logFailure(QStringLiteral("following the admissions of ") + room, e);
        });
    // Calls have no listener on holds; 0 records that, and unwatchRoom skips it.
    const quint64 rows =
        !isMeeting ? 0
                   : store_->listenQuery(
                         holdsOf(room), [] { return Identity::standIn(); },
                         [this, room](const ResultList& holds) {
                             QSet<QString> muted;
                             for (const ResultDoc& h : holds) muted.insert(h.id);
                             onParticipants(room, muted);
                         },
                         [room](std::exception_ptr e) {
                             logFailure(QStringLiteral("following the mutes of ") + room, e);
                         });
    // The meeting's document may have ended the watch meanwhile.
    if (const auto it = watched_.find(room); it != watched_.end()) {
        it->participants = rows;
        it->admissions = held;
    } else {
        if (rows != 0) store_->unlisten(rows);
        store_->unlisten(held);
        return;
    }
    // A room without a secret gets no watch from RoomControl, though the listeners above remain.
    if (const std::optional<QString> secret = room_records::existingSecret(*store_, room)) {
        // The callbacks hold the warden weakly. It owns rooms_, so a strong pointer would tie the
        // two together for as long as rooms_ kept the callbacks.
        const std::weak_ptr<RoomWarden> self = weak_from_this();
        rooms_->watch(
            room, *secret,
            [self, room](const QString& uid) {
                const auto warden = self.lock();
                // Once the warden is gone the answers turn lenient: everyone may publish and,
                // below, nobody is held muted.
                return !warden || warden->mayPublish(room, uid);
            },
            [self, room](const QString& uid) {
                const auto warden = self.lock();
                return warden && warden->heldMuted_.value(room).contains(uid);
            },
            [self, room] {
                QList<RoomControl::Holder> holders;
                const auto warden = self.lock();
                // With the warden gone there is no store to ask, so the list of holders is empty.
                if (!warden) return holders;
                for (const room_records::Admission& a :
                     room_records::admissions(*warden->store_, room))
                    holders.append(RoomControl::Holder{a.feed, a.serverTokens});
                return holders;
            });
    }
}

void RoomWarden::onParticipants(const QString& room, const QSet<QString>& muted) {
    if (!watched_.contains(room)) return;
    QSet<QString>& held = heldMuted_[room];
    // An unchanged set causes no recheck. That includes a first empty result, since the entry just
    // made is empty as well.
    if (held == muted) return;
    held = muted;
    rooms_->recheck(room);
}

// Undoes watchRoom, informWatch and followBlocks for one room, and does nothing for a room that is
// not watched.
void RoomWarden::unwatchRoom(const QString& room) {
    const auto it = watched_.find(room);
    if (it == watched_.end()) return;
    store_->unlisten(it->document);
    if (it->participants != 0) store_->unlisten(it->participants);
    if (it->admissions != 0) store_->unlisten(it->admissions);
    for (quint64 id : std::as_const(it->blocks)) store_->unlisten(id);
    // The iterator is dead after this, so all the listener ids had to be used before. The cached
    // meeting and mutes go too, so a room that opens again starts without old roles.
    watched_.erase(it);
    meetings_.remove(room);
    heldMuted_.remove(room);
    if (watchOnly_) rooms_->unwatch(room);
}

// Without a cached meeting everyone may publish, which covers calls and a meeting whose document
// has not arrived. Outside webinar mode everyone may as well. In a webinar with host h, speaker s
// and guest g, those three may publish and a plain attendee x may not.
bool RoomWarden::mayPublish(const QString& room, const QString& uid) const {
    const auto it = meetings_.constFind(room);
    if (it == meetings_.constEnd()) return true;
    if (textOf(*it, QStringLiteral("mode")) != QLatin1String("webinar")) return true;
    const bool staff = textOf(*it, QStringLiteral("hostId")) == uid ||
                       stringsOf(*it, QStringLiteral("cohostIds")).contains(uid) ||
                       stringsOf(*it, QStringLiteral("speakerIds")).contains(uid);
    return staff || stringsOf(*it, QStringLiteral("guestIds")).contains(uid);
}

// Runs on each change of the meeting's document. A watch-only warden caches the roles for
// mayPublish and has the room rechecked; if the document is missing, the last copy stays in use.
void RoomWarden::onMeeting(const QString& room, const std::optional<Fields>& meeting) {
    if (watchOnly_) {
        // Roles or the mode may have changed who publishes.
        if (meeting) meetings_.insert(room, *meeting);
        rooms_->recheck(room);
        return;
    }
    // A deleted meeting ends here, so the document can be dereferenced from this point on.
    if (meetingIsOver(meeting)) {
        act(endRoom(room), QStringLiteral("ending ") + room);
        return;
    }
    // Blocked members go, also when the block was written without a function.
    for (const QString& uid : stringsOf(*meeting, QStringLiteral("blockedIds"))) {
        // Blocked ids stay on the meeting, so this runs again for them at each change. Checking
        // for admissions first avoids starting a task for someone who is already out.
        if (!room_records::admissions(*store_, room, uid).isEmpty())
            act(removeFromRoom(room, uid), QStringLiteral("removing from ") + room);
    }
}

void RoomWarden::onCall(const QString& room, const std::optional<Fields>& call) {
    if (watchOnly_) return;
    if (callIsOver(call)) {
        act(endRoom(room), QStringLiteral("ending ") + room);
        return;
    }
    // The blocks are followed before they are checked, so one written around this moment is met by
    // the listener or by the check that comes next.
    followBlocks(room, *call);
    onBlocksChanged(room);
}

// Replaces the room's block listeners when the call's members or caller change the pairs to be
// followed.
void RoomWarden::followBlocks(const QString& room, const Fields& call) {
    Watched& w = watched_[room];
    const QStringList paths = blockPathsOf(call);
    // Other changes to the call leave the paths equal, and the running listeners are kept.
    if (paths == w.blockPaths) return;
    for (quint64 id : std::as_const(w.blocks)) store_->unlisten(id);
    w.blocks.clear();
    w.blockPaths = paths;
    for (const QString& path : paths) {
        w.blocks.append(store_->listenDocument(
            path, [] { return Identity::standIn(); },
            [this, room](const std::optional<StoredDoc>& block) {
                // Lifting a block reports an empty document and brings nobody back, so only an
                // existing block is acted on.
                if (block) onBlocksChanged(room);
            },
            [room](std::exception_ptr e) {
                logFailure(QStringLiteral("following the blocks of ") + room, e);
            }));
    }
}

void RoomWarden::onBlocksChanged(const QString& room) {
    // Read afresh because a block's listener knows the room but not the call. A call that has been
    // deleted meanwhile is left to onCall.
    const auto call = store_->read(QStringLiteral("calls/") + room, Identity::standIn());
    if (!call) return;
    const QStringList members = callMembers(call->data);
    const QString caller = textOf(call->data, QStringLiteral("callerId"));
    for (const QString& path : blockPathsOf(call->data)) {
        // All the paths are looked at, not just the one that changed, since this also runs when
        // the call itself changes.
        if (!store_->read(path, Identity::standIn())) continue;
        // Two alone cannot go on apart; in a group the one who is not the caller goes.
        if (members.size() == 2) {
            act(endRoom(room), QStringLiteral("ending ") + room);
            return;
        }
        const QStringList parts = path.split(u'/');
        // users/u1/blocked/u2 splits into four parts, with the two members at 1 and 3. If u1 is
        // the caller, u2 goes; for the reverse path users/u2/blocked/u1 it is again u2, so who
        // wrote the block makes no difference.
        const QString gone = parts.value(1) == caller ? parts.value(3) : parts.value(1);
        if (!room_records::admissions(*store_, room, gone).isEmpty())
            act(removeFromRoom(room, gone), QStringLiteral("removing from ") + room);
    }
}

void RoomWarden::sweepAdmissions() {
    // At second 1000 the cutoff is 940: an admission that expired at 939 is deleted, one at 940
    // stays until a later sweep.
    const qint64 cutoff = nowSeconds() - kAdmissionGraceSeconds;
    for (const QString& room : watched_.keys()) {
        // The room is read before its admissions are listed, so a write to the room's document in
        // between no longer matches the version handed to the commit.
        const auto roomDoc = store_->read(room_records::roomPath(room), Identity::standIn());
        if (!roomDoc) continue;
        QList<Write> writes;
        // Counts the admissions that stay. A room that had none to begin with also ends at 0 and
        // is closed.
        int left = 0;
        for (const room_records::Admission& a : room_records::admissions(*store_, room)) {
            if (a.expiresAt < cutoff)
                writes.append(
                    Write{Write::Type::Delete, room_records::admissionPath(room, a.feed), {}});
            else
                ++left;
        }
        if (left == 0)
            writes.append(Write{Write::Type::Merge,
                                room_records::roomPath(room),
                                {{QStringLiteral("open"), false}}});
        // Only as read: an admission recorded meanwhile keeps the room open.
        const QHash<QString, qint64> expected{{room_records::roomPath(room), roomDoc->version}};
        // A room with nothing expired and someone still admitted has no writes and is skipped.
        // Closing a room here drops it from the open rooms, which ends its watch.
        if (!writes.isEmpty()) store_->commit(writes, Identity::standIn(), &expected);
    }
}

// --- acting on a room

void RoomWarden::act(QCoro::Task<> task, const QString& what) {
    // Nobody awaits these tasks, so removeFromRoom and endRoom catch and log the failures of their
    // own calls to the media server.
    base::runDetached(std::move(task), QStringLiteral("[rooms] ") + what + u' ');
}

QCoro::Task<> RoomWarden::removeFromRoom(QString room, QString uid) {
    // Kept alive to the end, whoever started it.
    const std::shared_ptr<RoomWarden> keep = shared_from_this();
    try {
        // The raw pointers stay valid across the await because `keep` holds the warden, which in
        // turn owns both objects.
        co_await room_records::withdraw(store_.get(), rooms_.get(), room, uid);
    } catch (...) {
        logFailure(QStringLiteral("removing a participant from ") + room, std::current_exception());
    }
}

// Passes the mute or unmute to the media server and writes no hold; the records under holds are
// not changed here. A failure is logged and not thrown to the caller.
QCoro::Task<> RoomWarden::muteInRoom(QString room, QStringList uids, bool mute) {
    const std::shared_ptr<RoomWarden> keep = shared_from_this();
    const std::optional<QString> secret = room_records::existingSecret(*store_, room);
    if (!secret) co_return;
    QStringList feeds;
    // A member admitted more than once has several feeds, and all of them are muted together.
    for (const QString& uid : uids) {
        for (const room_records::Admission& a : room_records::admissions(*store_, room, uid))
            feeds.append(a.feed);
    }
    if (feeds.isEmpty()) co_return;
    try {
        co_await rooms_->muteAudio(room, *secret, feeds, mute);
    } catch (...) {
        logFailure(QStringLiteral("muting in ") + room, std::current_exception());
    }
}

// Used for meetings and calls alike. A recording is stopped before the room closes, while its id
// and secret can still be used together.
QCoro::Task<> RoomWarden::endRoom(QString room) {
    const std::shared_ptr<RoomWarden> keep = shared_from_this();
    // Looks for a meeting under the room's id; when there is none, as for a call, the recording
    // part is passed over.
    const auto meeting = store_->read(meetingPath(room), Identity::standIn());
    if (meeting) {
        const QString status = textOf(meeting->data, kStatus);
        // "processing" is included because the status may have been changed before anyone stopped
        // the server. If the recording was already claimed, stopRecording finds no id and returns.
        if (status == kRecording || status == kProcessing) co_await stopRecording(room);
    }
    try {
        co_await room_records::closeRoom(store_.get(), rooms_.get(), room);
    } catch (...) {
        logFailure(QStringLiteral("closing ") + room, std::current_exception());
    }
}

// --- recordings

QCoro::Task<> RoomWarden::startRecording(QString meetingId) {
    // The meeting's "recording" status is not set here; this method only takes it back when the
    // server fails to start.
    const std::shared_ptr<RoomWarden> keep = shared_from_this();
    const QString secret = room_records::secretOf(*store_, meetingId);
    const QString id = base::randomId(12);
    // The id is stored before the server is asked, so a stop that comes in during the await can
    // find and claim it.
    const QList<Write> remember{recordingIdWrite(meetingId, id)};
    store_->commit(remember, Identity::standIn());
    try {
        co_await rooms_->startRecording(meetingId, secret, id);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Takes the stored id away again, so a later stop does not try to end a recording that
        // never began. The claimed value itself is not needed.
        claimRecording(*store_, meetingId);
        // Applies only while the meeting still reads "recording"; if a stop has moved it on, that
        // status is kept. The error is then thrown on, so the caller learns of it as well.
        setRecordingFields(*store_, meetingId, kRecording, recordingDone(base::errorText(error)));
        std::rethrow_exception(error);
    }
}

// Stops the server's recording and returns once that is done; the saving goes on by itself. Server
// failures end up in the meeting's recordingError and are not thrown.
QCoro::Task<> RoomWarden::stopRecording(QString meetingId) {
    const std::shared_ptr<RoomWarden> self = shared_from_this();
    const std::optional<QString> id = claimRecording(*store_, meetingId);
    // Another instance stops it, or the server never recorded.
    if (!id) {
        // Without a secret the room was never set up, so no save can be under way and "processing"
        // is cleared. With one, the status is left to whoever claimed the id.
        if (!room_records::existingSecret(*store_, meetingId))
            setRecordingFields(*store_, meetingId, kProcessing, recordingDone(std::nullopt));
        co_return;
    }
    // The end of a meeting reaches here while it still reads "recording".
    setRecordingFields(*store_, meetingId, kRecording, savingNow());
    // The value() call is inside the try on purpose: if the secret is missing it throws, and the
    // meeting gets an error in place of staying in "processing".
    try {
        co_await rooms_->stopRecording(
            meetingId, room_records::existingSecret(*store_, meetingId).value(), *id);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("stopping the recording of ") + meetingId, error);
        setRecordingFields(*store_, meetingId, kProcessing, recordingDone(base::errorText(error)));
        co_return;
    }
    // Detached so that endRoom can close the room without waiting for the file. `self` is handed
    // over to keep the warden alive until the save ends.
    base::runDetached(save(self, meetingId, *id, titleOf(*store_, meetingId)),
                      QStringLiteral("[rooms] saving a recording "));
}

QCoro::Task<> RoomWarden::save(std::shared_ptr<RoomWarden> self, QString meetingId,
                               QString recordingId, QString title) {
    // Goes up before the first await and down after the meeting's fields are settled, so it counts
    // saves whose outcome is not yet written.
    ++self->savesRunning_;
    std::optional<QString> error;
    try {
        const QString file = co_await self->rooms_->saveRecording(meetingId, recordingId, title);
        base::log(
            QStringLiteral("[rooms] the recording of %1 is saved as %2").arg(meetingId, file));
    } catch (...) {
        // Kept beyond the catch block, as recordingDone turns it into recordingError; when it
        // stays empty the save counts as good.
        error = base::errorText(std::current_exception());
        logFailure(QStringLiteral("saving the recording of ") + meetingId,
                   std::current_exception());
    }
    // If giveUpStaleSaves has already set the status to "none", the condition fails and the late
    // outcome is not written.
    setRecordingFields(*self->store_, meetingId, kProcessing, recordingDone(error));
    --self->savesRunning_;
}

void RoomWarden::armStaleSaves() {
    // Must come before min_element, whose result on an empty list cannot be dereferenced.
    if (savingSince_.isEmpty()) {
        staleSaves_.stop();
        return;
    }
    // One timer serves all saves: it waits for the oldest, and is set again whenever the list
    // changes.
    const Timestamp earliest = *std::min_element(savingSince_.cbegin(), savingSince_.cend());
    const base::DateTime deadline = earliest.toDateTime() + kSaveTimeout;
    // Rounded up so the timer is not set short of the deadline: 1.2 units left become 2. A
    // deadline already past gives 0 and not a negative wait.
    const base::Millis wait = std::max(
        base::Millis(0), std::chrono::ceil<base::Millis>(deadline - base::Clock::instance().now()));
    staleSaves_.start(wait, [this] { giveUpStaleSaves(); });
}

void RoomWarden::giveUpStaleSaves() {
    const Timestamp cutoff = Timestamp::fromDateTime(base::Clock::instance().now() - kSaveTimeout);
    // Queried again because savingSince_ holds times without the meetings they belong to, and the
    // list may have changed since the timer was set.
    const QueryData q = savingMeetings();
    for (const ResultDoc& m : store_->query(q, Identity::standIn())) {
        const auto since = m.data.value(QStringLiteral("recordingSavingSince")).asTimestamp();
        // A save that began exactly kSaveTimeout ago is given up, as is one with no start time.
        // Newer ones are kept.
        if (since && *since > cutoff) continue;
        // A save that finished in the meantime is no longer "processing" and keeps its own result.
        // Those given up leave the query, and its listener then arms the timer for the next
        // oldest.
        setRecordingFields(*store_, m.id, kProcessing,
                           recordingDone(QStringLiteral("The recording could not be saved.")));
    }
}

}  // namespace backend::local
