// Figures of the open conversation on the embedded backend, offscreen:
//   open_chat_100_ms           a chat of 100 messages, from opening to the first painted list
//   (median) new_message_repaint_p99_ms one new message in an open chat, from its snapshot to the
//   repainted row scroll_500_frame_p99_ms    one wheel step over a list of 500 messages, from the
//   step to the painted frame starred_80_chats_first_paint_ms  the starred list over 80 chats, from
//   opening to its first painted rows (median) search_100_filter_ms       one change of the search
//   text over 100 messages, to the painted list (p99)
// with *_cpu_* beside them: the same spans in this thread's processor time.
// Prints one "figure: value unit" line per figure. Run with QT_QPA_PLATFORM=offscreen;
// an argument ("open", "new", "scroll", "starred" or "search") runs that phase alone.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "backend/auth.h"
#include "backend/deployment.h"
#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/subscription.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/starred_messages_screen.h"
#include "features/chat/starred_messages_state.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/chat/widgets/starred_list_view.h"
#include "platform/fake_services.h"

namespace {

// Times what a member sees in a conversation: widgets of one size work through their data while
// the event loop is turned by hand until the list reports the awaited frame. Bench builds the
// store in a temporary folder, two accounts and the chats, and main passes that one instance to
// the phases in turn. A phase prepares its data first, then repeats its action between readings of
// a wall clock and, in all but the opening phase, a CPU clock. percentile() reduces the samples to
// the values that figure() prints. A sample's painted flag starts false and is set from the list's
// framePainted signal.
constexpr QSize kWindow(480, 800);
constexpr int kOpens = 20;
constexpr int kNewMessages = 200;
constexpr int kScrollRows = 500;
constexpr int kStarredChats = 80;
constexpr int kStarredPerChat = 2;
constexpr int kStarredOpens = 10;
constexpr int kSearchSteps = 200;

// Takes the vector by value because it sorts it, so the caller's samples keep their order. The
// rank is rounded to the nearest index, not interpolated, so the result is a sample that was
// really measured. For 200 samples p = 0.99 gives 0.99 * 199 + 0.5 = 197.51, index 197, which
// leaves the two slowest above it; p = 1.0 gives the largest. No samples give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Counts go through the same format as times, so 4 rows print as 4.000.
void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
}

// Works from nanoseconds because elapsed() counts whole milliseconds: a frame of 0.4 ms would read
// as 0.
double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// This thread's processor time: on a busy machine the wall-clock figures include time spent
// waiting for a processor; these do not.
double cpuMs() {
    timespec ts{};
    // Covers the calling thread alone, so work done on another thread would show in the wall-clock
    // figures and not here. A reading has a meaning only as the difference from an earlier one on
    // the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop until `done` holds (or 10 s pass: a broken run, not a slow one).
template <typename Pred>
bool spinUntil(Pred done) {
    QElapsedTimer guard;
    guard.start();
    // The condition is tested before any event runs, so one that already holds returns at once.
    // The limit is looked at between turns of the loop, so one long event handler can overrun it.
    while (!done()) {
        if (guard.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Turns a coroutine into a plain call: a detached wrapper stores the result while this function
// turns the event loop, so listeners and widgets go on working during the wait. The optional
// spares T a default constructor.
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    // Captures nothing: the task and the pointers are parameters, which the coroutine keeps in its
    // own frame, while captures would be reached through the closure object. The result is stored
    // before the flag is set, so a true flag means that the value is there.
    auto run = [](QCoro::Task<T> t, std::optional<T>* o, bool* d) -> QCoro::Task<> {
        *o = co_await std::move(t);
        *d = true;
    };
    base::runDetached(run(std::move(task), &out, &done), QStringLiteral("[bench] "));
    spinUntil([&] { return done; });
    return std::move(*out);
}

// A Task<> matches both overloads, and this plain function is preferred to the template, whose
// std::optional<void> would not compile.
void await(QCoro::Task<> task) {
    bool done = false;
    auto run = [](QCoro::Task<> t, bool* d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    };
    base::runDetached(run(std::move(task), &done), QStringLiteral("[bench] "));
    spinUntil([&] { return done; });
}

// Texts of the shapes a ward's chat has: short replies, longer notes, links and mentions.
QString bodyFor(int i) {
    // Picked by i % 8 below, so i must not be negative, and the 8 has to follow the length of this
    // array.
    static const char* const texts[] = {
        "Ok",
        "Seen, thanks",
        "Bed 12 is back from theatre, obs stable, drain 40 ml so far. Can you review before the "
        "evening round?",
        "Guidelines are at https://example.org/guidelines/sepsis-2026 if anyone needs them",
        "@ben can you cover clinic on Thursday afternoon? I am on call from 17:00.",
        "Labs: Hb 9.8, WCC 14.2, CRP 88. Repeat in the morning and chase the cultures.",
        "👍",
        "Family meeting moved to 15:30 in the quiet room on level 4.",
    };
    // The number keeps messages with the same text apart: bodyFor(9) takes the text at index 1 and
    // gives "Seen, thanks (9)". The text goes in first and the second arg() fills the lowest
    // marker left, so a text must not contain a marker such as %1 itself.
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(texts[i % 8])).arg(i);
}

// One embedded store and two members; the screen is Asha's.
struct Bench {
    // Declared first and so destroyed last: the folder is removed after the environment and the
    // backend that works in it are gone.
    QTemporaryDir dir;
    base::Environment env;
    std::shared_ptr<backend::local::LocalBackend> backend;
    QString asha;
    QString ben;
    // Milliseconds since the epoch of the newest thing written. Ids are made from it as well as
    // times, so it must only grow: two chats with the same value, or two messages of one chat,
    // would share a document and the second write would replace the first.
    qint64 nextAt = 0;

    Bench() {
        base::Environment::Scope scope(env);
        platform::installFakeServices(env);
        auto deployment = std::make_shared<backend::Deployment>();
        deployment->setLocalBackendFolder(dir.path() + QStringLiteral("/backend"));
        env.provide<backend::Deployment>(deployment);
        // Uses the folder that the deployment was given above; change the two paths together.
        backend = std::make_shared<backend::local::LocalBackend>(
            dir.path() + QStringLiteral("/backend"), backend::local::LocalBackend::Options{});
        env.provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend));
        auto& auth = backend->localAuth();
        ben = auth.ensurePhoneAccount(QStringLiteral("+15550000002"));
        asha = auth.ensurePhoneAccount(QStringLiteral("+15550000001"));
        // Comes after the accounts, since the token is minted for the uid that
        // ensurePhoneAccount() returned. Ben is not signed in: his messages are written straight
        // to the store.
        await(auth.signInWithCustomToken(auth.mintCustomToken(asha)));
        putUser(asha, QStringLiteral("+15550000001"), QStringLiteral("asha"));
        putUser(ben, QStringLiteral("+15550000002"), QStringLiteral("ben"));
        // Starts 24 hours back (86,400,000 ms) so that the messages lie in the past: a full run
        // writes 740 of them a second apart, a little over 12 minutes, and the rows of the scroll
        // phase reach at most 499 minutes further.
        nextAt = base::Clock::instance().now().toMillisecondsSinceEpoch() - 86'400'000;
    }

    void putUser(const QString& uid, const QString& phone, const QString& username) {
        const backend::Fields user{{QStringLiteral("phoneE164"), phone},
                                   {QStringLiteral("username"), username},
                                   {QStringLiteral("displayName"), username},
                                   {QStringLiteral("verified"), true}};
        await(backend->adminFirestore().doc(QStringLiteral("users/") + uid).set(user));
    }

    QString newChat() {
        base::Environment::Scope scope(env);
        // One millisecond is enough for a new id when two chats follow each other without a
        // message between them, and it makes the later chat the newer one by lastMessageAt.
        nextAt += 1;
        const QString id = QStringLiteral("bench%1").arg(nextAt);
        const backend::Fields chat{
            {QStringLiteral("type"), QStringLiteral("direct")},
            {QStringLiteral("memberIds"), QStringList{asha, ben}},
            {QStringLiteral("createdBy"), asha},
            {QStringLiteral("lastMessageBody"), QStringLiteral("…")},
            {QStringLiteral("lastMessageAt"), base::DateTime::fromMillisecondsSinceEpoch(nextAt)}};
        await(backend->adminFirestore().doc(QStringLiteral("chats/") + id).set(chat));
        // Membership is written in two places, the memberIds array above and one document per
        // member here, so another member would have to be added to both.
        for (const QString& uid : {asha, ben}) {
            const backend::Fields member{{QStringLiteral("role"), QStringLiteral("member")}};
            await(backend->adminFirestore()
                      .doc(QStringLiteral("chats/%1/members/%2").arg(id, uid))
                      .set(member));
        }
        return id;
    }

    // A message a second after the one before, from Asha and Ben in turn.
    QString putMessage(const QString& chatId, int i, bool starredByAsha = false) {
        // newMessages() works out the coming id in advance as "m" and nextAt + 1000, so a change
        // of the step or the prefix here has to be made there too.
        nextAt += 1000;
        const QString id = QStringLiteral("m%1").arg(nextAt);
        // The sender follows i % 3: Asha sends messages 0, 3, 6 and so on, and Ben the two
        // between.
        const backend::Fields m{
            {QStringLiteral("senderId"), i % 3 == 0 ? asha : ben},
            {QStringLiteral("type"), QStringLiteral("text")},
            {QStringLiteral("body"), bodyFor(i)},
            {QStringLiteral("isDeleted"), false},
            {QStringLiteral("starredBy"), starredByAsha ? backend::Array{asha} : backend::Array{}},
            {QStringLiteral("createdAt"), base::DateTime::fromMillisecondsSinceEpoch(nextAt)}};
        await(backend->adminFirestore()
                  .doc(QStringLiteral("chats/%1/messages/%2").arg(chatId, id))
                  .set(m));
        return id;
    }
};

// The screen has no parent, so the caller owns it; the phases put it into a unique_ptr at once and
// connect to its list before they turn the event loop.
ChatScreen* openScreen(const QString& chatId) {
    ChatRouteArgs args;
    args.chatId = chatId;
    args.title = QStringLiteral("Ben");
    auto* screen = new ChatScreen(args);
    screen->resize(kWindow);
    screen->show();
    return screen;
}

void openChat100(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString chatId = bench.newChat();
    // The messages are in the store before the first clock starts, so the samples hold the opening
    // and not the writing. The runs all open this same chat; a slower first run would show in the
    // maximum and hardly in the median.
    for (int i = 0; i < 100; ++i) bench.putMessage(chatId, i);
    std::vector<double> opens;
    for (int run = 0; run < kOpens; ++run) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<ChatScreen> screen(openScreen(chatId));
        MessageListView* list = screen->list();
        // Once true the flag stays true. A frame with fewer than 100 rows, such as one painted
        // before the messages have arrived, does not end the wait.
        bool painted = false;
        QObject::connect(list, &MessageListView::framePainted, list,
                         [&] { painted = painted || list->rowCount() == 100; });
        spinUntil([&] { return painted; });
        opens.push_back(msSince(t));
        // The screen is closed after its sample is taken, and the events this leaves behind run
        // here, before the clock of the next run starts.
        screen.reset();
        QCoreApplication::processEvents();
    }
    figure("open_chat_100_ms", percentile(opens, 0.5), "ms");
    figure("open_chat_100_max_ms", percentile(opens, 1.0), "ms");
}

void newMessages(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString chatId = bench.newChat();
    for (int i = 0; i < 100; ++i) bench.putMessage(chatId, i);

    // A listener of the same query, opened first so that it hears each snapshot first.
    QString awaited;
    QElapsedTimer sinceSnapshot;
    double cpuAtSnapshot = 0;
    bool snapshotSeen = false;
    // The last message of a snapshot is taken as the newest. awaited is empty until the first
    // round, so the opening snapshots match nothing, and snapshotSeen lets just the first snapshot
    // with the message start the clocks. The captured variables are declared above the
    // subscription and therefore outlive it.
    base::Subscription probe = ChatsRepo::instance().watchMessages(chatId).listen(
        [&](const QList<FsMessage>& messages) {
            if (!snapshotSeen && !messages.isEmpty() && messages.last().id == awaited) {
                snapshotSeen = true;
                sinceSnapshot.start();
                cpuAtSnapshot = cpuMs();
            }
        },
        [](std::exception_ptr) {});

    std::unique_ptr<ChatScreen> screen(openScreen(chatId));
    MessageListView* list = screen->list();
    // Two waits, because the list can hold its rows before it has painted them. Without them the
    // first sample could include part of the opening.
    spinUntil([&] { return list->rowCount() == 100; });
    spinUntil([&] { return list->paintCount() > 0; });

    bool painted = false;
    // A frame counts once the probe has seen the snapshot, so sinceSnapshot is running by the time
    // it is read. The last row is compared by id, which shows that the new message itself is in
    // the list; a row count would not tell which message came.
    QObject::connect(list, &MessageListView::framePainted, list, [&] {
        if (!snapshotSeen || painted || list->rowCount() == 0) return;
        painted = list->rowAt(list->rowCount() - 1)->id() == awaited;
    });
    std::vector<double> repaint;
    std::vector<double> repaintCpu;
    std::vector<double> endToEnd;
    std::vector<double> laidOut;
    for (int i = 0; i < kNewMessages; ++i) {
        // The flags are cleared and the id is fixed before the write, because putMessage() turns
        // the event loop while it waits for the store: the snapshot, and even the paint, can come
        // before it returns. With nextAt at 5000 the awaited id is m6000, the one putMessage()
        // then builds.
        snapshotSeen = false;
        painted = false;
        QElapsedTimer fromWrite;
        fromWrite.start();
        awaited = QStringLiteral("m%1").arg(bench.nextAt + 1000);
        bench.putMessage(chatId, 100 + i);
        spinUntil([&] { return painted; });
        // This span starts at the snapshot and endToEnd starts before the write, so endToEnd
        // contains it along with the store's share of the work.
        repaint.push_back(msSince(sinceSnapshot));
        repaintCpu.push_back(cpuMs() - cpuAtSnapshot);
        endToEnd.push_back(msSince(fromWrite));
        // Taken after the awaited frame and reported as the largest of all rounds, so a single
        // round that laid out many rows is not averaged away.
        laidOut.push_back(list->lastLayoutCount());
        QCoreApplication::processEvents();
    }
    figure("new_message_repaint_p50_ms", percentile(repaint, 0.5), "ms");
    figure("new_message_repaint_p99_ms", percentile(repaint, 0.99), "ms");
    figure("new_message_repaint_cpu_p99_ms", percentile(repaintCpu, 0.99), "ms");
    figure("new_message_write_to_paint_p99_ms", percentile(endToEnd, 0.99), "ms");
    figure("new_message_rows_laid_out_max", percentile(laidOut, 1.0), "rows");
}

// Scrolling is the list's own work: 500 rows handed to it at once, scrolled from the newest
// to the oldest and back in steps of a mouse wheel's notch.
void scroll500(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    QList<MessageRow> rows;
    // Starts at nextAt without moving it, since these rows do not go to the store. They are a
    // minute apart, the oldest first.
    base::DateTime at = base::DateTime::fromMillisecondsSinceEpoch(bench.nextAt);
    for (int i = 0; i < kScrollRows; ++i) {
        MessageRow row;
        row.message.id = QStringLiteral("s%1").arg(i);
        row.message.chatId = QStringLiteral("scroll");
        row.message.senderId = i % 3 == 0 ? bench.asha : bench.ben;
        row.message.body = bodyFor(i);
        row.message.createdAt = at + std::chrono::minutes(i);
        // Rows 5, 16, 27 and so on quote the row before them, which exists because i is at least
        // 5. Rows 9, 26, 43 and so on are documents without a text. The two cases can meet: row 60
        // is both, as 60 % 11 is 5 and 60 % 17 is 9.
        if (i % 11 == 5) {
            row.message.replyToId = QStringLiteral("s%1").arg(i - 1);
            row.message.replyToBody = bodyFor(i - 1);
            row.message.replyToSenderId = bench.ben;
            row.message.replyToType = FsMsgType::Text;
        }
        if (i % 17 == 9) {
            row.message.type = FsMsgType::Doc;
            row.message.body.reset();
            row.message.attachmentName = QStringLiteral("discharge-summary-%1.pdf").arg(i);
            row.message.attachmentSizeBytes = 184'000 + i;
            row.message.attachmentUrl = QStringLiteral("https://files.invalid/%1.pdf").arg(i);
        }
        // Repeats the test that chose the sender. The list is given finished rows here, so the two
        // conditions have to be changed together.
        row.mine = i % 3 == 0;
        row.swipeEnabled = true;
        rows.append(row);
    }
    MessageListView list;
    list.resize(kWindow);
    list.show();
    list.setRows(rows);
    QCoreApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    // Three single steps make one notch: a single step of 20 gives 60. At least 1, because with a
    // step of 0 the loops below would not end.
    const int step = std::max(1, bar->singleStep() * 3);
    std::vector<double> frames;
    std::vector<double> frameCpu;
    // How much of the view each frame paints.
    struct PaintSpy : QObject {
        // With a list 800 px high, a median near the step means that a scroll repaints a strip,
        // and one near 800 that it repaints the whole view.
        std::vector<double> heights;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                heights.push_back(static_cast<QPaintEvent*>(e)->rect().height());
            // Lets the event go on to the viewport; true would swallow the very paint that is
            // being timed.
            return false;
        }
    } spy;
    list.viewport()->installEventFilter(&spy);
    bool painted = false;
    QObject::connect(&list, &MessageListView::framePainted, &list, [&] { painted = true; });
    // From the wheel's step to the painted frame, as the event loop delivers it.
    const auto frame = [&](int value) {
        // The flag and the clocks are set before the value changes, so work done inside setValue()
        // itself is counted too.
        painted = false;
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        bar->setValue(value);
        spinUntil([&] { return painted; });
        frames.push_back(msSince(t));
        frameCpu.push_back(cpuMs() - cpu);
    };
    for (int pass = 0; pass < 2; ++pass) {
        // The wait in frame() needs a value that really changes. The bar clamps to its range, so
        // the last call still moves it: from 1000 down to 0 in steps of 60, the call at v = 40
        // asks for -20 and lands on 0, and the loop then ends.
        for (int v = bar->maximum(); v > bar->minimum(); v -= step) frame(v - step);
        for (int v = bar->minimum(); v < bar->maximum(); v += step) frame(v + step);
    }
    figure("scroll_500_frame_p50_ms", percentile(frames, 0.5), "ms");
    figure("scroll_500_frame_p99_ms", percentile(frames, 0.99), "ms");
    figure("scroll_500_frame_cpu_p99_ms", percentile(frameCpu, 0.99), "ms");
    figure("scroll_500_frames", double(frames.size()), "count");
    figure("scroll_500_painted_height_p50_px", percentile(spy.heights, 0.5), "px");
}

// 80 chats of the member's list, each with starred messages: from opening the screen to the
// first frame that paints all of them.
void starred80(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    for (int c = 0; c < kStarredChats; ++c) {
        const QString chatId = bench.newChat();
        // Messages 0 and 1 of a chat are starred and the third is not, so the screen has rows to
        // leave out. c * 3 + i runs on from chat to chat, which varies the texts.
        for (int i = 0; i < 3; ++i) bench.putMessage(chatId, c * 3 + i, i < kStarredPerChat);
    }
    // 80 * 2 = 160 rows. This holds in a full run as well, because the chats of the earlier phases
    // contain no starred messages.
    const int expected = kStarredChats * kStarredPerChat;
    std::vector<double> opens;
    std::vector<double> opensCpu;
    for (int run = 0; run < kStarredOpens; ++run) {
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        auto screen = std::make_unique<StarredMessagesScreen>();
        screen->resize(kWindow);
        screen->show();
        StarredListView* list = screen->list();
        bool painted = false;
        QObject::connect(list, &StarredListView::framePainted, list,
                         [&] { painted = painted || list->rows().size() == expected; });
        // A wait that gives up reports how many rows had arrived. Its sample of more than 10 s is
        // still kept and shows in the maximum.
        if (!spinUntil([&] { return painted; }))
            std::fprintf(stderr, "starred: %d rows\n", int(list->rows().size()));
        opens.push_back(msSince(t));
        opensCpu.push_back(cpuMs() - cpu);
        screen.reset();
        QCoreApplication::processEvents();
    }
    figure("starred_80_chats_first_paint_ms", percentile(opens, 0.5), "ms");
    figure("starred_80_chats_first_paint_max_ms", percentile(opens, 1.0), "ms");
    figure("starred_80_chats_first_paint_cpu_ms", percentile(opensCpu, 0.5), "ms");
}

// Typing into the search of a chat of 100 messages: each change of the text, from the state's
// new query to the painted list.
void search100(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString chatId = bench.newChat();
    for (int i = 0; i < 100; ++i) bench.putMessage(chatId, i);
    std::unique_ptr<ChatScreen> screen(openScreen(chatId));
    MessageListView* list = screen->list();
    spinUntil([&] { return list->rowCount() == 100; });
    spinUntil([&] { return list->paintCount() > 0; });
    // Switched on after the first paint, with its events run before the clock starts, so the first
    // sample holds a change of the query rather than the change of mode.
    screen->state().setSearchMode(true);
    QCoreApplication::processEvents();
    // Each step changes what the list keeps.
    const QStringList queries{QStringLiteral("b"),
                              QStringLiteral("be"),
                              QStringLiteral("bed"),
                              QStringLiteral("bed 1"),
                              QStringLiteral("labs"),
                              QStringLiteral("@you"),
                              QString()};
    bool painted = false;
    QObject::connect(list, &MessageListView::framePainted, list, [&] { painted = true; });
    std::vector<double> steps;
    std::vector<double> stepsCpu;
    for (int i = 0; i < kSearchSteps; ++i) {
        // Here a frame ends the wait whatever rows it shows, so the flag is cleared directly
        // before the query changes.
        painted = false;
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        screen->state().setSearchQuery(queries[i % queries.size()]);
        spinUntil([&] { return painted; });
        steps.push_back(msSince(t));
        stepsCpu.push_back(cpuMs() - cpu);
    }
    // The name without a percentile stands for the 99th here, while the plain names of the two
    // opening phases stand for medians.
    figure("search_100_filter_ms", percentile(steps, 0.99), "ms");
    figure("search_100_filter_p50_ms", percentile(steps, 0.5), "ms");
    figure("search_100_filter_cpu_p99_ms", percentile(stepsCpu, 0.99), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the Bench, whose constructor already waits on the event loop, and is
    // destroyed after it.
    QApplication app(argc, argv);
    // One phase alone when named ("open", "new", "scroll"), for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench bench;
    // The phases share the Bench but make their own data, so each can run alone. An argument that
    // matches none of them runs nothing and still returns 0.
    if (only.isEmpty() || only == QLatin1String("open")) openChat100(bench);
    if (only.isEmpty() || only == QLatin1String("new")) newMessages(bench);
    if (only.isEmpty() || only == QLatin1String("scroll")) scroll500(bench);
    if (only.isEmpty() || only == QLatin1String("starred")) starred80(bench);
    if (only.isEmpty() || only == QLatin1String("search")) search100(bench);
    return 0;
}
