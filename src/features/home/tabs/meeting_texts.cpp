/*
 * Holds the rules and wording for meetings and events: which meetings are upcoming or past, what
 * the host may do with them, and the texts for rows, dialogs and posts. The current time and the
 * user's id are passed in, so results follow from the arguments and no clock is read here. The
 * status and the start time with its grace period feed both the split into two lists and the
 * offers to cancel or remove.
 */
#include "features/home/tabs/meeting_texts.h"

#include <algorithm>

#include "theme/app_theme.h"
#include "ui/date_format.h"

namespace {

bool isOver(const FsMeeting& m) {
    return m.status == FsMeetingStatus::Ended || m.status == FsMeetingStatus::Cancelled;
}

// A meeting without a start time passes at any moment. Otherwise the start may lie in the past by
// less than the grace period: one second short of it still counts, exactly the full period does
// not.
bool startsAfterGrace(const FsMeeting& m, base::DateTime now) {
    return !m.startsAt ||
           *m.startsAt > now - std::chrono::seconds(MeetingTexts::kUpcomingGraceSeconds);
}

// Meetings without a start time take their place in the order by creation time.
base::DateTime sortTime(const FsMeeting& m) {
    return m.startsAt.value_or(m.createdAt);
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

}  // namespace

// A recorded end makes a meeting past even if its status does not say so yet.
bool MeetingTexts::isUpcoming(const FsMeeting& meeting, base::DateTime now) {
    return !isOver(meeting) && !meeting.endedAt && startsAfterGrace(meeting, now);
}

// Differs from isUpcoming() in ignoring endedAt: with an end recorded but the status neither ended
// nor cancelled, a meeting can be past in split() and still upcoming by this test.
bool MeetingTexts::isUpcomingHere(const FsMeeting& meeting, base::DateTime now) {
    return !isOver(meeting) && startsAfterGrace(meeting, now);
}

// Puts each meeting into exactly one list, both judged against the same now. Upcoming runs from
// the soonest on and past from the latest back, so each list begins with what is nearest in time.
// The stable sort keeps the given order for equal times.
MeetingTexts::Split MeetingTexts::split(const QList<FsMeeting>& meetings, base::DateTime now) {
    Split out;
    for (const FsMeeting& m : meetings) (isUpcoming(m, now) ? out.upcoming : out.past).append(m);
    std::stable_sort(
        out.upcoming.begin(), out.upcoming.end(),
        [](const FsMeeting& a, const FsMeeting& b) { return sortTime(a) < sortTime(b); });
    std::stable_sort(out.past.begin(), out.past.end(), [](const FsMeeting& a, const FsMeeting& b) {
        return sortTime(a) > sortTime(b);
    });
    return out;
}

QString MeetingTexts::formatStart(const FsMeeting& meeting, base::DateTime now) {
    if (!meeting.startsAt) return QStringLiteral("Instant · live now");
    // Compares calendar days in local time, not hours. Seen at 23:50, a meeting at 00:10 gets the
    // full date although it is 20 minutes away, while one from this morning still reads "Today".
    if (meeting.startsAt->toLocalTime().date() == now.toLocalTime().date())
        return QStringLiteral("Today · ") + ui::DateFormat::format(*meeting.startsAt, u"jm");
    return ui::DateFormat::format(*meeting.startsAt, u"EEE, MMM d · h:mm a");
}

QString MeetingTexts::subtitle(const FsMeeting& meeting, base::DateTime now) {
    // Cancellation is tested first, so it replaces the start time for scheduled and instant
    // meetings alike. A missing and an empty reason both give the bare word.
    if (meeting.status == FsMeetingStatus::Cancelled) {
        const QString reason = meeting.cancelReason.value_or(QString());
        return reason.isEmpty() ? QStringLiteral("Cancelled")
                                : QStringLiteral("Cancelled · ") + reason;
    }
    // An instant meeting that is over is no longer "live now".
    if (!meeting.startsAt && meeting.status == FsMeetingStatus::Ended)
        return QStringLiteral("Instant · ended");
    return formatStart(meeting, now);
}

// The pills are independent except for the last, where cancelled and ended exclude each other. An
// ended webinar that the user hosts gets WEBINAR, HOST and ENDED, in that order. Without a user id
// there is no HOST pill.
QList<MeetingTexts::Pill> MeetingTexts::pills(const FsMeeting& meeting,
                                              const std::optional<QString>& me) {
    QList<Pill> out;
    if (meeting.mode == FsMeetingMode::Webinar)
        out.append({QStringLiteral("WEBINAR"), QColor(0xF5, 0x9E, 0x0B), 1});
    if (me && meeting.hostId == *me) out.append({QStringLiteral("HOST"), AppTheme::brand(), 0});
    if (meeting.status == FsMeetingStatus::Cancelled)
        out.append({QStringLiteral("CANCELLED"), QColor(0xD3, 0x2F, 0x2F), 2});
    else if (meeting.status == FsMeetingStatus::Ended)
        out.append({QStringLiteral("ENDED"), QColor(0x75, 0x75, 0x75), 2});
    return out;
}

// Only the host may cancel, and only while the meeting is neither ended nor cancelled. A missing
// user id never counts as the host.
bool MeetingTexts::offersCancel(const FsMeeting& meeting, const std::optional<QString>& me) {
    return me && meeting.hostId == *me && !isOver(meeting);
}

// A meeting that is over can go at once and a live one cannot. Any other must first have outlasted
// the grace period after its start, so one without a start time is not offered until its status
// says it is over.
bool MeetingTexts::offersRemove(const FsMeeting& meeting, base::DateTime now) {
    if (isOver(meeting)) return true;
    return meeting.status != FsMeetingStatus::Live && !isUpcomingHere(meeting, now);
}

// The base address must come without a trailing slash, since the path brings its own. The id is
// inserted as it is, without escaping.
QString MeetingTexts::link(const QString& webClientUrl, const QString& meetingId) {
    return webClientUrl + QStringLiteral("/m/") + meetingId;
}

// The start is worded relative to now and then fixed in the text, so "Today" means the day of
// sharing, in the sharer's local time.
QString MeetingTexts::shareText(const FsMeeting& meeting, const QString& link, base::DateTime now) {
    return meeting.title + u'\n' + QStringLiteral("Join on Zelqo: ") + link + u'\n' +
           formatStart(meeting, now);
}

QString MeetingTexts::removeText(const FsMeeting& meeting) {
    return QStringLiteral("Hides ") + quoted(meeting.title) +
           QStringLiteral(" from your Meetings list. Other members keep it in theirs.");
}

QString MeetingTexts::clearAllText(int pastCount) {
    // One meeting needs its own sentence, as both the noun and the later "it" change with the
    // number.
    if (pastCount == 1)
        return QStringLiteral(
            "Hide this past meeting from your list. Other members keep it in theirs.");
    return QStringLiteral("Hide all ") + QString::number(pastCount) +
           QStringLiteral(" past meetings from your list. Other members keep them in theirs.");
}

QString MeetingTexts::cancelNotice(const FsMeeting& meeting) {
    return QStringLiteral("Notify everyone invited to ") + quoted(meeting.title) +
           QStringLiteral(". They'll see ") + quoted(QStringLiteral("CANCELLED")) +
           QStringLiteral(" on the meeting.");
}

QString MeetingTexts::cancelPost(const FsMeeting& meeting, const QString& reason) {
    QString text =
        QStringLiteral("Meeting ") + quoted(meeting.title) + QStringLiteral(" was cancelled.");
    // Without a reason the post stays a single line, with no empty label after it.
    if (!reason.isEmpty()) text += QStringLiteral("\nReason: ") + reason;
    return text;
}

// A group title means the notice was posted in that group and names it; without one the text
// speaks of the invitees instead.
QString MeetingTexts::cancelDoneText(const std::optional<QString>& groupTitle) {
    if (groupTitle) return QStringLiteral("Meeting cancelled. Posted in ") + *groupTitle + u'.';
    return QStringLiteral("Meeting cancelled. Invitees notified.");
}

QString MeetingTexts::eventWhen(const FsEvent& event) {
    QString text = ui::DateFormat::format(event.startsAt, u"EEE, MMM d · h:mm a");
    // An event with no venue ends after the time, without a dangling separator.
    if (!event.venue.isEmpty()) text += QStringLiteral(" · ") + event.venue;
    return text;
}

QString MeetingTexts::groupTitle(const FsChat& chat) {
    const QString title = chat.title.value_or(QString());
    // Covers both a missing and an empty title, which value_or() has just made the same.
    return title.isEmpty() ? QStringLiteral("Group") : title;
}
