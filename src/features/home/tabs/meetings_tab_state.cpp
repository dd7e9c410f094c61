/*
 * Three live streams each fill their own list and raise a change signal, and a set of coroutines
 * carries out what the user does to a meeting. The lists stay empty until start() runs, and
 * meetingsView() is derived from what the meetings listener last stored. The operations are static
 * and take their arguments by value, so they never touch these lists; a result shows up here only
 * when a stream delivers again. share(), removeFromHistory() and cancel() turn a caught failure
 * into display text, while clear() swallows it.
 */
#include "features/home/tabs/meetings_tab_state.h"

#include "backend/deployment.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/events_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/home/home_services.h"
#include "features/home/tabs/meeting_texts.h"
#include "platform/clipboard.h"
#include "platform/share_sheet.h"

MeetingsTabState::MeetingsTabState(HomeServices& services, MyChatsFeed* chats, QObject* parent)
    : QObject(parent), services_(services), chats_(chats) {}

void MeetingsTabState::start() {
    if (started_) return;
    started_ = true;
    // Stream errors are not shown: the banner and events show nothing, the meetings the hint.
    const auto announcements = [this](const QList<FsAnnouncement>& a) {
        announcements_ = a;
        emit announcementsChanged();
    };
    const auto events = [this](const QList<FsEvent>& e) {
        events_ = e;
        emit eventsChanged();
    };
    const auto meetings = [this](const QList<FsMeeting>& m) {
        // Also set by the error handler below, which passes an empty list. A stream that fails
        // before its first delivery therefore leads to Empty and not to an endless Waiting.
        meetingsDelivered_ = true;
        meetings_ = m;
        emit meetingsChanged();
    };
    // The error handler keeps its own copy of the lambda, since the local one is gone once start()
    // returns. An error replaces a list that had already arrived with an empty one.
    announcementsSub_ = EventsRepo::instance().watchAnnouncements().listen(
        announcements, [announcements](std::exception_ptr) { announcements({}); });
    eventsSub_ = EventsRepo::instance().watchUpcomingEvents().listen(
        events, [events](std::exception_ptr) { events({}); });
    meetingsSub_ = MeetingsRepo::instance().watchUpcoming().listen(
        meetings, [meetings](std::exception_ptr) { meetings({}); });
}

MeetingsTabState::MeetingsView MeetingsTabState::meetingsView() const {
    // Tested first because the list is empty before the first delivery too, which must not be
    // taken for having no meetings.
    if (!meetingsDelivered_) return MeetingsView::Waiting;
    return meetings_.isEmpty() ? MeetingsView::Empty : MeetingsView::List;
}

std::optional<QString> MeetingsTabState::currentUid() const {
    return services_.currentUid();
}

QCoro::Task<QString> MeetingsTabState::share(FsMeeting meeting) {
    const base::DateTime now = base::Clock::instance().now();
    const QString link =
        MeetingTexts::link(backend::Deployment::instance().webClientUrl(), meeting.id);
    // The flag carries the result out of the try block: C++ allows no co_await inside a catch
    // handler, so the clipboard fallback has to follow it.
    bool shared = false;
    try {
        const platform::ShareOutcome outcome = co_await platform::ShareSheet::instance().shareText(
            MeetingTexts::shareText(meeting, link, now), meeting.title);
        // A desktop without a share sheet only copied the text: the link alone is more use.
        shared = outcome == platform::ShareOutcome::shared;
    } catch (const std::exception&) {
        shared = false;
    }
    if (shared) co_return QString();
    try {
        co_await platform::Clipboard::instance().setText(link);
    } catch (const std::exception& e) {
        co_return QStringLiteral("Couldn't copy the link: ") + failureWords(e);
    }
    co_return QStringLiteral("Link copied to clipboard");
}

QCoro::Task<QString> MeetingsTabState::removeFromHistory(FsMeeting meeting) {
    try {
        co_await MeetingsRepo::instance().hideForMe(meeting.id);
    } catch (const std::exception& e) {
        co_return QStringLiteral("Couldn't remove: ") + failureWords(e);
    }
    co_return QStringLiteral("Removed from your history.");
}

QCoro::Task<> MeetingsTabState::clear(QList<FsMeeting> meetings) {
    MeetingsRepo* repo = &MeetingsRepo::instance();
    // Hides one meeting at a time. The loop runs over the coroutine's own list, so a snapshot
    // arriving during a wait cannot disturb it.
    for (const FsMeeting& m : meetings) {
        try {
            co_await repo->hideForMe(m.id);
        } catch (const std::exception&) {
            // that one stays in the list; the next is tried
        }
    }
}

QCoro::Task<QString> MeetingsTabState::cancel(FsMeeting meeting, QString reason,
                                              std::optional<FsChat> group) {
    // Trimmed once for both uses below: "  " becomes no reason at all, and " ill " is stored and
    // posted as "ill".
    reason = reason.trimmed();
    try {
        co_await MeetingsRepo::instance().cancel(
            meeting.id, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
    } catch (const std::exception& e) {
        co_return QStringLiteral("Couldn't cancel: ") + failureWords(e);
    }
    // Reached only after the cancellation succeeded, so no group is told of a meeting that still
    // stands. If the post then fails, the cancellation is kept and the text reports both facts.
    std::optional<QString> groupTitle;
    if (group) {
        groupTitle = MeetingTexts::groupTitle(*group);
        try {
            co_await ChatsRepo::instance().sendText(group->id,
                                                    MeetingTexts::cancelPost(meeting, reason));
        } catch (const std::exception& e) {
            co_return QStringLiteral("Cancelled, but chat post failed: ") + failureWords(e);
        }
    }
    co_return MeetingTexts::cancelDoneText(groupTitle);
}
