/*
 * Forwards room requests to the warden and remembers, per room, the secret and server tokens that
 * admissions returned. An admission is recorded once the warden has answered, and forgotten when
 * its tokens are withdrawn; whatever is left can be withdrawn together when the client is gone.
 */
#include "server/connection_rooms.h"

#include "base/async.h"

namespace server {

ConnectionRooms::ConnectionRooms(std::shared_ptr<backend::local::RoomHook> warden)
    : warden_(std::move(warden)) {}

bool ConnectionRooms::holdsAny() const {
    // A room can be held with no tokens, when its admission carried none, so the lists are
    // checked.
    for (const Held& h : held_)
        if (!h.serverTokens.isEmpty()) return true;
    return false;
}

void ConnectionRooms::releaseAll() {
    // Emptied first, so a second call finds nothing to withdraw again.
    const QHash<QString, Held> held = std::exchange(held_, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it->serverTokens.isEmpty()) continue;
        base::runDetached(warden_->withdrawTokens(it.key(), it->secret, it->serverTokens),
                          QStringLiteral("[server] the admissions of a client that left "));
    }
}

QCoro::Task<backend::local::RoomAdmission> ConnectionRooms::admit(backend::local::RoomEntry entry) {
    // The coroutine owns a share of this object, which keeps it alive while the warden answers.
    // The object must therefore already be held by a shared_ptr.
    return admitThrough(shared_from_this(), std::move(entry));
}

QCoro::Task<backend::local::RoomAdmission> ConnectionRooms::admitThrough(
    std::shared_ptr<ConnectionRooms> self, backend::local::RoomEntry entry) {
    // Copied now, because the entry is moved away below.
    const QString room = entry.room;
    const QString secret = entry.roomSecret;
    const QString uid = entry.uid;
    backend::local::RoomAdmission admission = co_await self->warden_->admit(std::move(entry));
    self->uid_ = uid;
    Held& held = self->held_[room];
    held.secret = secret;
    if (!admission.serverToken.isEmpty() && !held.serverTokens.contains(admission.serverToken))
        held.serverTokens.append(admission.serverToken);
    co_return admission;
}

void ConnectionRooms::forget(const QString& room, const QStringList& serverTokens) {
    const auto it = held_.find(room);
    if (it == held_.end()) return;
    for (const QString& token : serverTokens) it->serverTokens.removeAll(token);
    // Holding a and b, withdrawing a keeps the room; withdrawing b then drops it with its secret.
    if (it->serverTokens.isEmpty()) held_.erase(it);
}

QCoro::Task<> ConnectionRooms::withdrawTokens(QString room, QString roomSecret,
                                              QStringList serverTokens) {
    // Runs before the moves below empty its arguments.
    forget(room, serverTokens);
    return warden_->withdrawTokens(std::move(room), std::move(roomSecret), std::move(serverTokens));
}

QCoro::Task<> ConnectionRooms::removeFromRoom(QString room, QString uid) {
    return warden_->removeFromRoom(std::move(room), std::move(uid));
}

QCoro::Task<> ConnectionRooms::muteInRoom(QString room, QStringList uids, bool mute) {
    return warden_->muteInRoom(std::move(room), std::move(uids), mute);
}

QCoro::Task<> ConnectionRooms::endRoom(QString room) {
    return warden_->endRoom(std::move(room));
}

QCoro::Task<> ConnectionRooms::startRecording(QString meetingId) {
    return warden_->startRecording(std::move(meetingId));
}

QCoro::Task<> ConnectionRooms::stopRecording(QString meetingId) {
    return warden_->stopRecording(std::move(meetingId));
}

}  // namespace server
