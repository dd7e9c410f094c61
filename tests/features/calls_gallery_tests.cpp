// Pictures of the incoming-call screen, the lobby (host, outsider with a passcode, pending
// request, ended), the scheduling page, the meeting library, announcements and an event,
// light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='CallsGallery.*' (ZELQO_SHOTS names the folder; /tmp/calls-shots else)
#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/timestamp.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/calls/incoming_call_screen.h"
#include "features/events/announcements_screen.h"
#include "features/events/event_detail_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/past_sessions_screen.h"
#include "features/meetings/schedule_meeting_screen.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::TestEnvironment;

namespace {

// Writes through the admin handle, so one environment can store the profile of any uid: `a` stores
// Bob's as well as its own. The scope stays open until the write has been awaited.
void putUser(TestEnvironment& t, const QString& uid, const QString& username, const QString& name) {
    auto scope = t.scope();
    await(t.admin()
              .doc("users/" + uid)
              .set({{"username", username}, {"displayName", name}, {"verified", true}}));
}

// Builds the page on a fresh window of `who` and saves it in both themes.
void shoot(TestEnvironment& who, const QString& name, const std::function<QWidget*()>& make,
           const std::function<bool()>& ready = {}) {
    // The scope opens before make() is called, so the page's constructor already runs in the
    // environment of `who`, and it lasts until the page is saved. Callers therefore hand over a
    // factory, not a finished widget.
    auto scope = who.scope();
    testing_support::Shots(QStringLiteral("/tmp/calls-shots")).page(name, make(), ready);
}

}  // namespace

// The order of the steps matters. One hosted meeting is taken through no request, a pending one, a
// declined one and an ended meeting, and each picture shows the state that the writes before it
// left behind. Moving a write or a shot changes what the later pictures show.
TEST(CallsGallery, DISABLED_Screens) {
    TestEnvironment a;
    // `b` is built on `a`, and everything below relies on the two seeing the same data: Bob's ring
    // and his meetings are opened on Asha's screens.
    TestEnvironment b(a);
    const QString ua = a.signIn(QStringLiteral("+15550000001"));
    const QString ub = b.signIn(QStringLiteral("+15550000002"));
    putUser(a, ua, QStringLiteral("asha"), QStringLiteral("Asha Rao"));
    putUser(a, ub, QStringLiteral("bob"), QStringLiteral("Dr Bob Smith"));

    FsCall call;
    {
        // The repository instance is fetched under Bob's scope, which makes him the caller and
        // Asha (`ua`) the one rung. The block ends his scope before shoot() opens hers.
        auto s = b.scope();
        call = await(CallsRepo::instance().ring(ua, CallType::Video));
    }
    shoot(a, QStringLiteral("incoming-call"), [call] { return new IncomingCallScreen(call); });

    // Declared outside the block because the pictures below need their ids. Both are Bob's
    // meetings: `hosted` has no passcode and a start 26 hours ahead, `locked` has a passcode and
    // no start set.
    FsMeeting hosted, locked;
    {
        auto s = b.scope();
        hosted = await(
            MeetingsRepo::instance().create({.description = QStringLiteral("Bring one case each."),
                                             .duration = std::chrono::minutes(45),
                                             .start = a.clock().now() + std::chrono::hours(26),
                                             .title = QStringLiteral("Neuro case review")}));
        locked = await(MeetingsRepo::instance().create(
            {.passcode = QStringLiteral("482913"), .title = QStringLiteral("Grand rounds")}));
    }
    shoot(b, QStringLiteral("lobby-host"), [hosted] { return new MeetingJoinScreen(hosted.id); });
    // Asha has made no request for this meeting, so the page opens on the outsider's view. The
    // ready check is true at once and adds no condition of its own.
    shoot(
        a, QStringLiteral("lobby-outsider-passcode"),
        [locked] { return new MeetingJoinScreen(locked.id); }, [] { return true; });
    {
        // One request serves the next two pictures: Asha's lobby while she waits, then Bob's lobby
        // with her request to answer. It has to be stored before either page is built.
        auto s = a.scope();
        await(MeetingsRepo::instance().requestJoin(hosted.id, QStringLiteral("Asha Rao"),
                                                   QStringLiteral("asha")));
    }
    shoot(a, QStringLiteral("lobby-pending"),
          [hosted] { return new MeetingJoinScreen(hosted.id); });
    shoot(b, QStringLiteral("lobby-host-requests"),
          [hosted] { return new MeetingJoinScreen(hosted.id); });
    {
        // The host declines while Asha's lobby waits.
        auto scope = a.scope();
        auto* page = new MeetingJoinScreen(hosted.id);
        // The ready check runs repeatedly, and this flag keeps the decline to a single call.
        // Declining waits until the page itself reports the request as pending, so the picture
        // shows a lobby that changed while open, not one opened on an answer already given.
        bool declined = false;
        testing_support::Shots(QStringLiteral("/tmp/calls-shots"))
            .page(QStringLiteral("lobby-declined"), page, [&] {
                if (!declined && page->state().requestPending() == true) {
                    declined = true;
                    // Bob's scope is nested in Asha's for the decline alone and closes with this
                    // branch; her page's state is read after it.
                    auto s = b.scope();
                    await(MeetingsRepo::instance().declineJoinRequest(hosted.id, ua));
                }
                return page->state().requestDeclined();
            });
    }
    {
        // The status is written straight to the document. It comes after the pending and declined
        // pictures, which use the same meeting.
        auto s = a.scope();
        await(a.admin().doc("meetings/" + hosted.id).update({{"status", "ended"}}));
    }
    shoot(b, QStringLiteral("lobby-ended"), [hosted] { return new MeetingJoinScreen(hosted.id); });
    shoot(a, QStringLiteral("lobby-not-found"),
          [] { return new MeetingJoinScreen(QStringLiteral("nope")); });

    shoot(a, QStringLiteral("schedule"), [] { return new ScheduleMeetingScreen; });
    {
        // Tall enough for the switches and where Auto-record says recordings go.
        auto scope = a.scope();
        testing_support::Shots(QStringLiteral("/tmp/calls-shots"))
            .page(QStringLiteral("schedule-whole"), new ScheduleMeetingScreen, {},
                  QSize(420, 1400));
    }

    {
        auto s = a.scope();
        // The two sessions differ on purpose: p1 has a title, a date, a video id and a URL, while
        // p2 has only a meeting title and an empty value for its date, so the library picture also
        // shows a sparse row.
        await(a.admin()
                  .doc("published_sessions/p1")
                  .set({{"title", "Stroke imaging essentials"},
                        {"publishedAt", backend::Timestamp{1765000000, 0}},
                        {"videoId", "x1"},
                        {"url", "https://video.example/1"}}));
        await(a.admin()
                  .doc("published_sessions/p2")
                  .set({{"meetingTitle", "Case review: spine MRI"},
                        {"publishedAt", backend::Value()}}));
        // Of the two announcements only this one has a link, and it is the newer by 1,000,000
        // seconds, about eleven and a half days.
        await(a.admin()
                  .doc("announcements/a1")
                  .set({{"title", "Scheduled maintenance"},
                        {"body", "Short downtime on Sunday at 02:00."},
                        {"link", "https://zelqo.example/status"},
                        {"createdAt", backend::Timestamp{1765000000, 0}}}));
        await(a.admin()
                  .doc("announcements/a2")
                  .set({{"title", "Welcome to Zelqo"},
                        {"body", "Secure messaging for verified colleagues."},
                        {"createdAt", backend::Timestamp{1764000000, 0}}}));
    }
    shoot(a, QStringLiteral("library"), [] { return new PastSessionsScreen; });
    shoot(a, QStringLiteral("announcements"), [] { return new AnnouncementsScreen; });
    // The event is never stored; the screen gets this object directly. Its times are taken from
    // the environment's clock, two and three hours ahead, which makes it an upcoming event of one
    // hour.
    FsEvent event;
    event.title = QStringLiteral("Webinar: reporting templates");
    event.description = QStringLiteral("Structured reporting in practice.");
    event.venue = QStringLiteral("Online");
    event.startsAt = a.clock().now() + std::chrono::hours(2);
    event.endsAt = a.clock().now() + std::chrono::hours(3);
    event.advanceMessage = QStringLiteral("Join ten minutes early.");
    event.meetingId = hosted.id;
    event.meetingUrl = QStringLiteral("https://meet.example/x");
    event.externalUrl = QStringLiteral("https://conf.example");
    shoot(a, QStringLiteral("event"), [event] { return new EventDetailScreen(event); });
}
