/*
 * Test support for chat features with two signed-in members, each in their own TestEnvironment.
 * Helpers open a scope on one member's environment before using singletons such as ChatsRepo or
 * AppRouter, so the scope decides who is acting. Data is seeded and read back through asha's admin
 * handle, while chats and messages go through the repository as the app would send them. Each
 * member has at most one window, created on the first openChat and reused until closeChat.
 * Alongside are a synthetic mouse click on a bubble, a voice note fixture and scripted services
 * that record uploads instead of performing them.
 */
#include "chat_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <algorithm>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/snapshots.h"
#include "base/date_time.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/firestore_paths.h"
#include "features/chat/chat_screen.h"
#include "features/chat/widgets/message_list_view.h"
#include "routes/app_router.h"
#include "testing/transitions.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace chat_testing {

struct TwoMembers::Window {
    ui::Navigator nav;
};

namespace {

// Deferred deletes are flushed explicitly because ordinary event processing may leave them queued.
// Several rounds are run since handling one batch, or destroying an object, can post further
// events.
void settle() {
    for (int i = 0; i < 4; ++i) {
        pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

// Both sign-ins come before the user records because the uids they return become the document ids
// under users/.
TwoMembers::TwoMembers() {
    testing_support::transitionsOff();
    a = asha.signIn(QStringLiteral("+15550000001"));
    b = ben.signIn(QStringLiteral("+15550000002"));
    putUser(a, QStringLiteral("+15550000001"), QStringLiteral("asha"), QStringLiteral("Asha Rao"));
    putUser(b, QStringLiteral("+15550000002"), QStringLiteral("ben"), QStringLiteral("Ben Okafor"));
}

// Windows are closed while both environments are still usable, each under its own member's scope.
// The last settle also runs when no window was open, to drain whatever the test left queued.
TwoMembers::~TwoMembers() {
    if (ashaWindow_) closeChat(asha);
    if (benWindow_) closeChat(ben);
    settle();
}

void TwoMembers::putUser(const QString& uid, const QString& phone, const QString& username,
                         const QString& displayName) {
    put(QStringLiteral("users/") + uid,
        backend::Fields{{QStringLiteral("phoneE164"), phone},
                        {QStringLiteral("username"), username},
                        {QStringLiteral("displayName"), displayName},
                        {QStringLiteral("verified"), true}});
}

// Writes through asha's admin handle whichever member the data concerns, and waits, so the
// document is stored when this returns.
void TwoMembers::put(const QString& path, const backend::Fields& data) {
    auto scope = asha.scope();
    await(asha.admin().doc(path).set(data));
}

backend::DocumentSnapshot TwoMembers::stored(const QString& path) {
    auto scope = asha.scope();
    return await(asha.admin().doc(path).get());
}

// Asha is the one who creates the chat, with ben as the other side.
QString TwoMembers::directChat() {
    auto scope = asha.scope();
    return await(ChatsRepo::instance().createOrGetDirect(b)).id;
}

QString TwoMembers::group(const QStringList& others) {
    auto scope = asha.scope();
    return await(ChatsRepo::instance().createGroup(QStringLiteral("Ward 4"), std::nullopt, others,
                                                   false, false, true))
        .id;
}

FsMessage TwoMembers::sendText(TestEnvironment& who, const QString& chatId, const QString& text) {
    auto scope = who.scope();
    // A second apart, so that the list's order is the order of the sends.
    who.advance(std::chrono::seconds(1));
    return await(ChatsRepo::instance().sendText(chatId, text));
}

// Recomputes the count from stored messages, independently of any counter. With lastReadAt at
// 10:00:05, a message from the other member at 10:00:05 is already read, one at 10:00:06 counts,
// and the reader's own at 10:00:07 does not, giving 1.
int TwoMembers::unreadCount(TestEnvironment& who, const QString& chatId) {
    auto scope = who.scope();
    const QString me = who.backend().auth().currentUser()->uid;
    const backend::DocumentSnapshot member =
        await(FirestorePaths::current().chatMember(chatId, me).get());
    // Stands in when the member has no lastReadAt, early enough that the whole test conversation
    // counts as newer.
    base::DateTime from = base::DateTime::fromQDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    if (const std::optional<backend::Timestamp> at =
            member.get(QStringLiteral("lastReadAt")).asTimestamp()) {
        from = at->toDateTime();
    }
    const backend::QuerySnapshot newer =
        await(FirestorePaths::current()
                  .chatMessages(chatId)
                  .whereGreaterThan(QStringLiteral("createdAt"), from)
                  .get());
    int count = 0;
    for (const backend::DocumentSnapshot& d : newer.docs()) {
        if (d.get(QStringLiteral("senderId")).asString() != me) ++count;
    }
    return count;
}

// Compares addresses, so who must be this object's own asha or ben; anything other than asha
// selects ben's window. The reference lets callers fill or reset the slot itself.
std::unique_ptr<TwoMembers::Window>& TwoMembers::windowOf(TestEnvironment& who) {
    return &who == &asha ? ashaWindow_ : benWindow_;
}

// A second call for the same member pushes another chat onto the existing stack. The result is
// borrowed from the window's navigator, and is null if the page on top is not a ChatScreen.
ChatScreen* TwoMembers::openChat(TestEnvironment& who, const QString& chatId, const QString& title,
                                 bool deleteIfEmptyOnPop) {
    auto scope = who.scope();
    std::unique_ptr<Window>& window = windowOf(who);
    if (!window) {
        window = std::make_unique<Window>();
        window->nav.resize(420, 760);
        // Set before the first go, so that /home and later locations can be resolved through the
        // app's own routes.
        window->nav.setResolver(
            [](const QString& location, const QVariant& extra) -> std::optional<ui::Route> {
                return AppRouter::instance().resolve(location, extra);
            });
        // Gives the stack a page beneath the chat, so popping the chat has somewhere to return to.
        window->nav.go(QStringLiteral("/home"));
        window->nav.show();
    }
    ChatRouteArgs args;
    args.chatId = chatId;
    args.title = title;
    args.deleteIfEmptyOnPop = deleteIfEmptyOnPop;
    window->nav.push(QStringLiteral("/chat"), args.toExtra());
    settle();
    return qobject_cast<ChatScreen*>(window->nav.topPage());
}

// The scope outlives both the reset and the settle, so teardown and the work it queues run in this
// member's environment. Without an open window the reset does nothing.
void TwoMembers::closeChat(TestEnvironment& who) {
    auto scope = who.scope();
    windowOf(who).reset();
    settle();
}

// --- input and fixtures

void clickHit(MessageListView& list, const QString& messageId, BubbleHit::Kind kind,
              double fraction) {
    // The ASSERT macros return only from this function, so after a failed lookup no click is sent
    // and the calling test carries on unless it checks for fatal failures.
    const Bubble* bubble = list.bubbleFor(messageId);
    ASSERT_NE(bubble, nullptr) << messageId.toStdString();
    const auto hit = std::find_if(bubble->hits().begin(), bubble->hits().end(),
                                  [&](const BubbleHit& h) { return h.kind == kind; });
    ASSERT_NE(hit, bubble->hits().end()) << messageId.toStdString();
    // The fraction runs along the width of the first hit of that kind, from 0 at its left edge to
    // 1 at its right. A rect starting at 20 and 200 wide with fraction 0.25 gives x = 70; adding
    // the row's top left turns that into viewport coordinates.
    const QPointF local(hit->rect.left() + hit->rect.width() * fraction, hit->rect.center().y());
    const QPoint at = list.rowRect(messageId).topLeft() + local.toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release reports no buttons still held, as Qt does when the only pressed button goes up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &press);
    QCoreApplication::sendEvent(list.viewport(), &release);
    testing_support::pump();
}

QByteArray voiceNoteFixture() {
    // The macro must expand to a string literal, since it is joined to the file name at compile
    // time. A file that cannot be opened yields an empty array, so callers should check for that.
    QFile file(QStringLiteral(ZELQO_FEATURES_TEST_DATA "/voice_notes-three-seconds.m4a"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- scripted services

QCoro::Task<std::optional<FsUser>> ScriptedChatServices::fetchUser(QString uid) {
    // Counted and recorded before the failure check, so refused lookups show up too. The exception
    // reaches the caller when the task is awaited.
    ++userLookups;
    lookedUp.append(uid);
    if (failLookups) throw base::StateError(QStringLiteral("lookup refused"));
    co_return co_await real_->fetchUser(uid);
}

QCoro::Task<QString> ScriptedChatServices::startUploadFromBytes(QByteArray bytes, QString chatId,
                                                                QString fileName, QString mimeType,
                                                                FsMsgType type) {
    // A refusal leaves no record and uses up no id. Otherwise the id follows the list's size after
    // the append: the first accepted upload is m1, the second m2, across all three start methods.
    if (!refuseWith.isEmpty()) throw base::StateError(refuseWith);
    uploads.append(Upload{chatId, fileName, mimeType, type, QString(), bytes.size()});
    co_return QStringLiteral("m%1").arg(uploads.size());
}

QCoro::Task<QString> ScriptedChatServices::startUploadFromFile(QString chatId, QString filePath,
                                                               QString fileName, QString mimeType,
                                                               FsMsgType type) {
    if (!refuseWith.isEmpty()) throw base::StateError(refuseWith);
    // Uploads from a file keep the path and a size of 0, as the file is not opened here; those
    // from bytes have an empty path and the real size.
    uploads.append(Upload{chatId, fileName, mimeType, type, filePath, 0});
    co_return QStringLiteral("m%1").arg(uploads.size());
}

QCoro::Task<QString> ScriptedChatServices::startUploadFromTemporaryFile(
    QString chatId, QString filePath, QString fileName, QString mimeType, FsMsgType type) {
    if (!refuseWith.isEmpty()) throw base::StateError(refuseWith);
    // The trailing true is what tells a temporary file's upload apart from an ordinary file's.
    uploads.append(Upload{chatId, fileName, mimeType, type, filePath, 0, true});
    co_return QStringLiteral("m%1").arg(uploads.size());
}

QCoro::Task<> ScriptedChatServices::cancelUpload(QString messageId) {
    // Only the id is noted; the matching entry in uploads stays, so a test can check both lists.
    cancelled.append(messageId);
    co_return;
}

QCoro::Task<> ScriptedChatServices::retryUpload(QString messageId) {
    retried.append(messageId);
    co_return;
}

}  // namespace chat_testing
