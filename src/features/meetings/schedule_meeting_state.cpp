/*
 * Holds the settings of a meeting being set up and turns them into one created meeting. The
 * setters here store a value and emit changed(); startInstant() and scheduleForLater() copy the
 * settings with options() and run create() detached. create() calls the repository, posts the link
 * to the chosen group if there is one, and ends in enterRoom, scheduled or, on failure, message,
 * provided this object still exists. busy_ covers that run, so a second request meanwhile is
 * ignored.
 */
#include "features/meetings/schedule_meeting_state.h"

#include <QRandomGenerator>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/meetings/meeting_link.h"
#include "ui/date_format.h"

namespace {

constexpr int kSnack = 4000;

// The local date and time with seconds and below dropped.
base::DateTime localAt(QDate date, QTime time) {
    return base::DateTime::fromQDateTime(
        QDateTime(date, QTime(time.hour(), time.minute()), Qt::LocalTime));
}

}  // namespace

// The first start is one hour ahead, so it passes the check in scheduleForLater() if the user
// leaves it alone for less than an hour.
ScheduleMeetingState::ScheduleMeetingState(QObject* parent)
    : QObject(parent), start_(base::Clock::instance().now() + std::chrono::hours(1)) {}

QSet<QString> ScheduleMeetingState::inviteeIds() const {
    QSet<QString> ids;
    for (const FsUser& u : invitees_) ids.insert(u.uid);
    return ids;
}

// With a start of 3 May 14:37:52, choosing 10 May gives 10 May 14:37:00. An invalid date leaves
// the start as it was and emits nothing.
void ScheduleMeetingState::setDate(QDate date) {
    if (!date.isValid()) return;
    start_ = localAt(date, start_.toLocalTime().time());
    emit changed();
}

void ScheduleMeetingState::setTime(QTime time) {
    if (!time.isValid()) return;
    start_ = localAt(start_.toLocalTime().date(), time);
    emit changed();
}

void ScheduleMeetingState::setDuration(int minutes) {
    duration_ = std::chrono::minutes(minutes);
    emit changed();
}

void ScheduleMeetingState::setVideoOn(bool on) {
    videoOn_ = on;
    emit changed();
}

void ScheduleMeetingState::setWaitingRoom(bool on) {
    waitingRoom_ = on;
    emit changed();
}

void ScheduleMeetingState::setAutoRecord(bool on) {
    autoRecord_ = on;
    emit changed();
}

void ScheduleMeetingState::setMode(FsMeetingMode mode) {
    mode_ = mode;
    emit changed();
}

void ScheduleMeetingState::addInvitees(const QList<FsUser>& users) {
    const QSet<QString> present = inviteeIds();
    for (const FsUser& u : users) {
        if (!present.contains(u.uid)) invitees_.append(u);
    }
    emit changed();
}

void ScheduleMeetingState::removeInvitee(const QString& uid) {
    invitees_.removeIf([&](const FsUser& u) { return u.uid == uid; });
    emit changed();
}

void ScheduleMeetingState::setGroup(std::optional<FsChat> group) {
    group_ = std::move(group);
    emit changed();
}

void ScheduleMeetingState::togglePasscode(bool on) {
    passcodeEnabled_ = on;
    // A code that was typed or generated earlier survives switching off and on again; only an
    // empty field gets a new one.
    if (on && passcode_.isEmpty()) passcode_ = generatePasscode();
    emit changed();
}

void ScheduleMeetingState::newPasscode() {
    passcode_ = generatePasscode();
    emit changed();
}

QString ScheduleMeetingState::generatePasscode() {
    // A code anyone with the link may try must not be guessable from the meeting's times.
    return QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
}

// The text kept while the switch is off never reaches the meeting, and a field of spaces counts as
// no passcode. With the switch on, " 4821 " becomes "4821".
std::optional<QString> ScheduleMeetingState::passcodeForCreate() const {
    const QString trimmed = passcode_.trimmed();
    if (!passcodeEnabled_ || trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

std::optional<QString> ScheduleMeetingState::descriptionForCreate() const {
    const QString trimmed = description_.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString ScheduleMeetingState::chipName(const FsUser& user) {
    return user.displayName.isEmpty() ? u'@' + user.username : user.displayName;
}

QString ScheduleMeetingState::groupPost(const FsMeeting& meeting, bool instant) {
    // Testing startsAt here also guards the dereference below: a meeting without a start time is
    // announced as live.
    const QString when = instant || !meeting.startsAt
                             ? QStringLiteral("Live now")
                             : ui::DateFormat::format(*meeting.startsAt, u"EEE, MMM d · h:mm a");
    return QStringLiteral("📹 ") + meeting.title + u'\n' + when + u'\n' +
           QStringLiteral("Join the Zelqo meeting: ") + MeetingLink::of(meeting.id);
}

QString ScheduleMeetingState::scheduledText(const FsMeeting& meeting) {
    const QString when = meeting.startsAt
                             ? ui::DateFormat::format(*meeting.startsAt, u"EEE MMM d, h:mm a")
                             : QString();
    return QStringLiteral("Scheduled \"") + meeting.title + QStringLiteral("\" for ") + when;
}

// A copy of the settings at this moment, so edits made while the request runs don't alter it. An
// empty start is what marks the meeting as instant in create().
NewMeeting ScheduleMeetingState::options(std::optional<base::DateTime> start) const {
    NewMeeting m;
    m.autoRecord = autoRecord_;
    m.description = descriptionForCreate();
    m.duration = std::chrono::duration_cast<std::chrono::seconds>(duration_);
    for (const FsUser& u : invitees_) m.inviteeIds.append(u.uid);
    m.mode = mode_;
    m.passcode = passcodeForCreate();
    m.start = start;
    m.title = title_;
    m.videoOn = videoOn_;
    m.waitingRoom = waitingRoom_;
    return m;
}

void ScheduleMeetingState::startInstant() {
    if (busy_) return;
    busy_ = true;
    emit changed();
    base::runDetached(create(QPointer<ScheduleMeetingState>(this), options(std::nullopt), group_),
                      QStringLiteral("[meetings] start instant "));
}

void ScheduleMeetingState::scheduleForLater() {
    if (busy_) return;
    // Because a picked start has its seconds dropped, choosing the current minute usually fails:
    // at 10:30:20, a pick of 10:30 is 10:30:00 and already past. The check comes before busy_ is
    // set, so the user can correct the time and try again.
    if (start_ < base::Clock::instance().now()) {
        emit message(QStringLiteral("Pick a future date and time"), kSnack);
        return;
    }
    busy_ = true;
    emit changed();
    base::runDetached(create(QPointer<ScheduleMeetingState>(this), options(start_), group_),
                      QStringLiteral("[meetings] schedule "));
}

// Static, with its arguments held by value, because the page may close and destroy the state while
// this waits. The QPointer then reads null, so self must be tested after each wait before it is
// used.
QCoro::Task<> ScheduleMeetingState::create(QPointer<ScheduleMeetingState> self, NewMeeting options,
                                           std::optional<FsChat> group) {
    // Read before options is moved into the repository call.
    const bool instant = !options.start.has_value();
    FsMeeting meeting;
    try {
        meeting = co_await MeetingsRepo::instance().create(std::move(options));
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Cleared only on failure, to allow another try. After success it stays set, so the same
        // state can't create a second meeting.
        self->busy_ = false;
        emit self->changed();
        emit self->message((instant ? QStringLiteral("Couldn't start meeting: ")
                                    : QStringLiteral("Couldn't schedule: ")) +
                               failureWords(e),
                           kSnack);
        co_return;
    }
    // Done before self is tested, so the group still gets its link if the page has closed.
    // postToGroup() swallows a failed send, which keeps that from blocking the signals below.
    if (group) co_await postToGroup(*group, meeting, instant);
    if (!self) co_return;
    if (instant) {
        StartCallRouteArgs args;
        args.callId = meeting.id;
        args.peerName = meeting.title;
        args.isVideo = meeting.videoOn;
        args.isCaller = true;
        emit self->enterRoom(args);
    } else {
        emit self->scheduled(meeting);
    }
}

QCoro::Task<> ScheduleMeetingState::postToGroup(FsChat group, FsMeeting meeting, bool instant) {
    try {
        co_await ChatsRepo::instance().sendText(group.id, groupPost(meeting, instant));
    } catch (const std::exception&) {
        // The meeting stands without its post.
    }
}
