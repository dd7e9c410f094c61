/*
 * Keeps what the store knows of each media room under callRooms: its secret, its admissions and
 * the host's holds. The reads and writes go through Engine as Identity::standIn(), or through a
 * retried step where a read and a write must belong together. withdraw and closeRoom take the
 * records away first and then tell RoomControl, so they gather the secret, and withdraw the feeds
 * and tokens too, before committing. Both stop early when the room has no secret.
 */
#include "backend/local/room_records.h"

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/room_control.h"
#include "backend/local/step.h"
#include "base/random.h"

namespace backend::local::room_records {
namespace {

const QString kRooms = QStringLiteral("callRooms");
const QString kAdmissions = QStringLiteral("/admissions");
const QString kHolds = QStringLiteral("/holds");

// The feed is the document's id and not one of its fields, so the caller passes it in. A missing
// expiresAt reads as 0, which RoomWarden's sweep takes as long expired.
Admission admissionOf(const QString& feed, const Fields& data, qint64 version) {
    Admission a;
    a.feed = feed;
    a.uid = textOf(data, QStringLiteral("uid"));
    a.desktop = textOf(data, QStringLiteral("desktop"));
    a.serverTokens = stringsOf(data, QStringLiteral("serverTokens"));
    a.expiresAt = data.value(QStringLiteral("expiresAt")).asInteger().value_or(0);
    a.version = version;
    return a;
}

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
Write deleteWrite(const QString& path) {
    return Write{Write::Type::Delete, path, {}};
}
// A merge touches "open" alone, so the secret stays on the closed room and secretOf finds the same
// one if the room is used again.
Write closedWrite(const QString& room) {
    return Write{Write::Type::Merge, roomPath(room), {{QStringLiteral("open"), false}}};
}

}  // namespace

QString roomPath(const QString& room) {
    return kRooms + u'/' + room;
}

// Room "r1" and feed "f7" give callRooms/r1/admissions/f7.
QString admissionPath(const QString& room, const QString& feed) {
    return roomPath(room) + kAdmissions + u'/' + feed;
}

QString holdsPath(const QString& room) {
    return roomPath(room) + kHolds;
}

QString holdPath(const QString& room, const QString& uid) {
    return holdsPath(room) + u'/' + uid;
}

// The hold's existence is the whole answer; its fields are not looked at.
bool isHeld(Engine& store, const QString& room, const QString& uid) {
    return store.read(holdPath(room, uid), Identity::standIn()).has_value();
}

QString secretOf(Engine& store, const QString& room) {
    const QString path = roomPath(room);
    // Reading and merging in one step keeps two first users from each storing a secret of their
    // own. The lambda may run again after a conflict, and then finds the other's secret.
    const std::optional<QString> secret = tryInSteps<QString>(store, [&path](Step& step) {
        const std::optional<Fields> doc = step.read(path);
        const QString kept = doc ? textOf(*doc, QStringLiteral("secret")) : QString();
        if (!kept.isEmpty()) return kept;
        const QString made = base::randomId(32);
        step.merge(path, {{QStringLiteral("secret"), made}});
        return made;
    });
    // Nothing comes back when the step could not be completed, which the caller sees as an aborted
    // call.
    if (!secret)
        throw BackendError(QString::fromLatin1(code::kAborted), QStringLiteral("Try again."));
    return *secret;
}

// Never makes a secret, so asking about an unused room leaves no record behind. An empty stored
// secret counts as none.
std::optional<QString> existingSecret(Engine& store, const QString& room) {
    auto doc = store.read(roomPath(room), Identity::standIn());
    const QString secret = doc ? textOf(doc->data, QStringLiteral("secret")) : QString();
    return secret.isEmpty() ? std::nullopt : std::optional<QString>(secret);
}

std::optional<Admission> admission(Engine& store, const QString& room, const QString& feed) {
    auto doc = store.read(admissionPath(room, feed), Identity::standIn());
    if (!doc) return std::nullopt;
    return admissionOf(feed, doc->data, doc->version);
}

QList<Admission> admissions(Engine& store, const QString& room, const QString& uid) {
    QueryData q;
    q.collectionPath = roomPath(room) + kAdmissions;
    // An empty uid sets no filter and so means everyone in the room; callers must not pass one by
    // accident.
    if (!uid.isEmpty())
        q.filters.append(Filter{QStringLiteral("uid"), FilterOp::Equal, Value(uid)});
    QList<Admission> out;
    for (const ResultDoc& d : store.query(q, Identity::standIn()))
        out.append(admissionOf(d.id, d.data, d.version));
    return out;
}

// The arguments are taken by value because they must outlast the co_await. The two pointers are
// not owned, so the caller keeps both objects alive until the task ends.
QCoro::Task<int> withdraw(Engine* store, RoomControl* rooms, QString room, QString uid) {
    const std::optional<QString> secret = existingSecret(*store, room);
    if (!secret) co_return 0;
    const QList<Admission> found = admissions(*store, room, uid);
    if (found.isEmpty()) co_return 0;
    // Off the records first: a renewal under way then fails instead of bringing one back.
    QList<Write> writes;
    QStringList feeds;
    // The two lists do not run in parallel: an admission adds one feed but may add several tokens.
    QStringList tokens;
    for (const Admission& a : found) {
        writes.append(deleteWrite(admissionPath(room, a.feed)));
        feeds.append(a.feed);
        tokens.append(a.serverTokens);
    }
    store->commit(writes, Identity::standIn());
    co_await rooms->remove(room, *secret, feeds, tokens);
    // Counts admissions, not members: one member admitted twice gives 2.
    co_return int(found.size());
}

QCoro::Task<> closeRoom(Engine* store, RoomControl* rooms, QString room) {
    const std::optional<QString> secret = existingSecret(*store, room);
    if (!secret) co_return;
    // The deletions and the closing go into one commit. With three admissions and one hold it
    // carries five writes; with none of either it still closes the room.
    QList<Write> writes;
    for (const Admission& a : admissions(*store, room))
        writes.append(deleteWrite(admissionPath(room, a.feed)));
    // The host's mutes end with the room.
    QueryData holds;
    holds.collectionPath = holdsPath(room);
    for (const ResultDoc& h : store->query(holds, Identity::standIn()))
        writes.append(deleteWrite(holdPath(room, h.id)));
    writes.append(closedWrite(room));
    store->commit(writes, Identity::standIn());
    co_await rooms->close(room, *secret);
}

}  // namespace backend::local::room_records
