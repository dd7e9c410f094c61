/*
 * Runs rooms on an embedded media server and keeps a table of the rooms to watch. Removals, mutes,
 * closes and recording starts and stops go through running(), which attaches to a server that is
 * already up, starts missing watches and returns a RoomAdmin; without a server they end quietly,
 * except that starting a recording throws. admit() may start the server itself. saveRecording()
 * makes no call on the server object and works from the recording's folder. Entries in watches_
 * outlive their RoomWatch objects, so a lost watch is rebuilt from the stored secret and policies.
 */
#include "media_room/service/embedded_rooms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "media_room/media_server.h"
#include "media_room/recording_mixer.h"
#include "media_room/room_admin.h"
#include "media_room/room_watch.h"

namespace media_room {
namespace {

// Caps only the title part of the file name; the time, the number and the extension come on top.
constexpr int kMaxTitleChars = 60;

RoomGrant grantOf(const backend::local::RoomEntry& e) {
    return RoomGrant{e.roomSecret,
                     RoomIdentity{e.uid, e.name, e.role, e.room, e.feed, e.issuedAt, e.expiresAt}};
}

backend::local::RoomAdmission admissionOf(const QString& url, const RoomPass& pass) {
    return backend::local::RoomAdmission{url, pass.token, pass.serverToken};
}

// An unset policy stays unset instead of becoming a callable that reports nobody, so the two cases
// remain distinct. The lambda holds its own copy of the policy and asks it anew on each call.
RoomWatch::AdmittedPolicy admittedOf(const backend::local::RoomControl::AdmittedPolicy& policy) {
    if (!policy) return {};
    return [policy] {
        QList<RoomWatch::Admitted> out;
        for (const backend::local::RoomControl::Holder& h : policy())
            out.append(RoomWatch::Admitted{h.feed, h.serverTokens});
        return out;
    };
}

// A watch that could not start goes, so that the next act on the server starts another.
QCoro::Task<> startWatch(QPointer<RoomWatch> watch) {
    if (!watch) co_return;
    try {
        co_await watch->start();
    } catch (...) {
        // The watch may have been deleted while start() was awaited, hence the second test. Until
        // the event loop carries out the deletion the pointer is still set, and startWatches()
        // skips the room.
        if (watch) watch->deleteLater();
        throw;
    }
}

}  // namespace

// Characters other than letters, digits, space, dash, underscore and dot become underscores, so
// "a/b: plan" turns into "a_b_ plan". That also removes path separators, and percent signs that
// the chained arg() calls below could take for placeholders.
QString recordingFileName(const QString& folder, const QString& title, const QDateTime& at) {
    QString safe;
    for (const QChar c : title.left(kMaxTitleChars)) {
        const bool plain = c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.';
        safe.append(plain ? c : u'_');
    }
    safe = safe.trimmed();
    while (safe.startsWith(u'.')) safe.remove(0, 1);
    if (safe.isEmpty()) safe = QStringLiteral("Meeting");
    // Hours and minutes are parted by a dot because Windows does not allow a colon in file names.
    const QString base = safe + u' ' + at.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    QString name = base + QStringLiteral(".webm");
    // The first name carries no number, so counting begins at 2: "x.webm", then "x (2).webm", then
    // "x (3).webm". The check reserves nothing; the file appears only when something writes it.
    for (int n = 2; QFileInfo::exists(folder + u'/' + name); ++n)
        name = QStringLiteral("%1 (%2).webm").arg(base).arg(n);
    return folder + u'/' + name;
}

EmbeddedRooms::EmbeddedRooms(std::shared_ptr<MediaServer> server, QString serverFolder,
                             RoomIdentitySigner signer, QString savedIn, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      serverFolder_(std::move(serverFolder)),
      signer_(std::move(signer)),
      savedIn_(std::move(savedIn)) {}

EmbeddedRooms::~EmbeddedRooms() = default;

// Besides looking for a server this starts watches for all entries that lack one, so callers must
// drop an entry they no longer want watched before calling it.
std::optional<RoomAdmin> EmbeddedRooms::running() {
    if (!server_->attachIfRunning()) return std::nullopt;
    startWatches();
    return RoomAdmin(server_->access(), signer_);
}

QCoro::Task<backend::local::RoomAdmission> EmbeddedRooms::admit(backend::local::RoomEntry entry) {
    // The embedded server starts with the first call, not with the program.
    co_await server_->attachOrStart();
    RoomAdmin admin(server_->access(), signer_);
    const RoomPass pass = co_await admin.admit(grantOf(entry));
    // The room is there now, also on a server started anew: a watch that could not look in
    // before, or that looks at a server gone, starts again.
    if (const auto it = watches_.find(entry.room); it != watches_.end() && it->watch) {
        // Deleting the watch clears the QPointer in the entry, which is what makes startWatches()
        // below create a new one with the current access.
        if (!it->watch->isWatching() || it->watch->serverUrl() != admin.url())
            delete it->watch.data();
    }
    startWatches();
    co_return admissionOf(admin.url(), pass);
}

QCoro::Task<> EmbeddedRooms::remove(QString room, QString roomSecret, QStringList feeds,
                                    QStringList serverTokens) {
    std::optional<RoomAdmin> admin = running();
    if (!admin) co_return;
    // Tokens are withdrawn before anyone is kicked, so that a kicked participant does not still
    // hold an admitted token in between.
    co_await admin->withdraw(room, roomSecret, serverTokens);
    // Only a removal: a renewal withdraws the tokens its holder's handles were opened with.
    if (feeds.isEmpty()) co_return;
    co_await admin->kick(room, roomSecret, feeds);
    co_await admin->endSessions(room, serverTokens);
}

QCoro::Task<> EmbeddedRooms::muteAudio(QString room, QString roomSecret, QStringList feeds,
                                       bool mute) {
    std::optional<RoomAdmin> admin = running();
    if (admin) co_await admin->muteAudio(room, roomSecret, feeds, mute);
}

QCoro::Task<> EmbeddedRooms::close(QString room, QString roomSecret) {
    // Must come before running(), which would otherwise start a watch for the very room that is
    // being closed.
    unwatch(room);
    std::optional<RoomAdmin> admin = running();
    if (!admin) co_return;
    co_await admin->close(room, roomSecret);
    co_await admin->endSessions(room, {});
}

// Starting, stopping and saving all derive the folder here, so room and recording id are enough to
// find a recording again; a change to the layout has to hold for all three.
QString EmbeddedRooms::recordingFolder(const QString& room, const QString& recordingId) const {
    return serverFolder_ + QStringLiteral("/recordings/") + room + u'/' + recordingId;
}

QCoro::Task<> EmbeddedRooms::startRecording(QString room, QString roomSecret, QString recordingId) {
    std::optional<RoomAdmin> admin = running();
    if (!admin) throw base::StateError(QStringLiteral("Nobody is in the room yet."));
    co_await admin->record(room, roomSecret, true, recordingFolder(room, recordingId));
}

QCoro::Task<> EmbeddedRooms::stopRecording(QString room, QString roomSecret, QString recordingId) {
    std::optional<RoomAdmin> admin = running();
    // A server that went away took its recording to its end.
    if (admin) co_await admin->record(room, roomSecret, false, recordingFolder(room, recordingId));
}

QCoro::Task<QString> EmbeddedRooms::saveRecording(QString room, QString recordingId,
                                                  QString title) {
    const QString folder = recordingFolder(room, recordingId);
    // mkpath() also succeeds when the folder already exists, so only a real failure throws, before
    // any mixing begins.
    if (!QDir().mkpath(savedIn_))
        throw base::StateError(QStringLiteral("%1 cannot be written.").arg(savedIn_));
    const QString output = recordingFileName(savedIn_, title, QDateTime::currentDateTime());
    co_await mixRecording(room, folder, output);
    // Reached only once mixing has returned. If mixRecording() throws, the source files stay and
    // saving can be tried again.
    QDir(folder).removeRecursively();
    co_return output;
}

void EmbeddedRooms::watch(QString room, QString roomSecret, PublishPolicy mayPublish,
                          MutePolicy isMuted, AdmittedPolicy admitted) {
    // Creates the entry or overwrites its secret and policies. A RoomWatch already running is not
    // replaced here; the stored values are used when the next one is built.
    Watch& w = watches_[room];
    w.secret = std::move(roomSecret);
    w.policy = std::move(mayPublish);
    w.muted = std::move(isMuted);
    w.admitted = std::move(admitted);
    // Only where a server runs already: without one there is no room to watch.
    if (server_->isRunning()) startWatches();
}

void EmbeddedRooms::follow() {
    if (server_->attachIfRunning()) startWatches();
}

void EmbeddedRooms::startWatches() {
    if (!server_->isRunning()) return;
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        // A QPointer turns null when its watch is deleted, so this one test covers both rooms
        // never watched and rooms whose watch is gone.
        if (it->watch) continue;
        it->watch = new RoomWatch(server_->access(), it.key(), it->secret, it->policy, it->muted,
                                  admittedOf(it->admitted), this);
        // Start-up runs detached, so the watch is already in the table while it may not be
        // watching yet; admit() checks isWatching() for that reason.
        base::runDetached(startWatch(it->watch), QStringLiteral("[rooms] watching a room "));
    }
}

void EmbeddedRooms::recheck(QString room) {
    const auto it = watches_.constFind(room);
    if (it != watches_.constEnd() && it->watch) it->watch->recheck();
}

void EmbeddedRooms::unwatch(QString room) {
    const auto it = watches_.find(room);
    if (it == watches_.end()) return;
    // The watch goes before its entry, since the QPointer does not own it and erasing alone would
    // leave it alive as a child of this object.
    delete it->watch.data();
    watches_.erase(it);
}

// Null means either that the room has no entry or that its entry has no live watch.
RoomWatch* EmbeddedRooms::watchOf(const QString& room) const {
    const auto it = watches_.constFind(room);
    return it == watches_.constEnd() ? nullptr : it->watch.data();
}

}  // namespace media_room
