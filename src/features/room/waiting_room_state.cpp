/*
 * Keeps the latest list of join requests for one meeting and turns it into display lines. The list
 * passed in is shown until the repository delivers its first one; from then on each delivery
 * replaces the list whole. Decisions only start a repository call and leave the list alone.
 */
#include "features/room/waiting_room_state.h"

#include "base/async.h"
#include "core/firestore/meetings_repo.h"

WaitingRoomState::WaitingRoomState(QString meetingId, QList<JoinRequest> known, QObject* parent)
    : QObject(parent), meetingId_(std::move(meetingId)), requests_(std::move(known)) {
    // Uses the member meetingId_, since the parameter has been moved from. The subscription is
    // declared last in the class, so it is destroyed before the list its listener writes to.
    sub_ = MeetingsRepo::instance()
               .watchJoinRequests(meetingId_)
               .listen([this](const QList<JoinRequest>& list) {
                   requests_ = list;
                   emit changed();
               });
}

// The display name wins, then the username, then "Guest". "Sam" with username "sam1" gives the
// name "Sam" and second line "@sam1"; without a display name, "@sam1" is the name and there is no
// second line.
PersonLine WaitingRoomState::lineFor(const JoinRequest& r) {
    PersonLine line;
    line.id = r.uid;
    if (!r.displayName.isEmpty())
        line.name = r.displayName;
    else if (!r.username.isEmpty())
        line.name = u'@' + r.username;
    else
        line.name = QStringLiteral("Guest");
    line.initial = PersonLine::initialOf(line.name);
    if (!r.displayName.isEmpty() && !r.username.isEmpty()) line.secondLine = u'@' + r.username;
    return line;
}

QString WaitingRoomState::heading() const {
    return QStringLiteral("Waiting room · %1").arg(requests_.size());
}

QList<PersonLine> WaitingRoomState::lines() const {
    QList<PersonLine> out;
    for (const JoinRequest& r : requests_) out << lineFor(r);
    return out;
}

void WaitingRoomState::admit(const QString& uid, bool asGuest) {
    MeetingsRepo& meetings = MeetingsRepo::instance();
    base::runDetached(asGuest ? meetings.approveJoinRequestAsGuest(meetingId_, uid)
                              : meetings.approveJoinRequest(meetingId_, uid),
                      QStringLiteral("[waiting room] admit"));
}

void WaitingRoomState::decline(const QString& uid) {
    base::runDetached(MeetingsRepo::instance().declineJoinRequest(meetingId_, uid),
                      QStringLiteral("[waiting room] decline"));
}
