// What a member reads when an action fails: one table of actions and failures, the promise
// that no code, path or internal message gets through for any of them, and refusals that the
// embedded backend really gives (a block, a removal from a group) in the words of their action.
#include <gtest/gtest.h>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::TestEnvironment;

namespace {

namespace code = backend::code;

// Thrown by the refusals in the table and searched for again in the second test, so the text sent
// in and the text looked for can't drift apart.
const QString kRulesText = QStringLiteral("Missing or insufficient permissions.");

// Builds the failure of a document or storage operation. Its type matters as much as its code: for
// HostControl with kPermissionDenied this one reads "Only the host and co-hosts can do this.",
// while a FunctionError with the same code keeps the words it was thrown with.
backend::BackendError storeError(const char* c, const QString& text) {
    return backend::BackendError(QString::fromLatin1(c), text);
}

// Builds the failure of a called function. Its text may be meant for the member, so the table
// expects it to be kept for kPermissionDenied, kFailedPrecondition and kResourceExhausted, but
// replaced for kInternal and kInvalidArgument.
backend::FunctionError functionError(const char* c, const QString& text) {
    return backend::FunctionError(QString::fromLatin1(c), text);
}

// One row of the table: run `fail`, word what it throws for `action`, and compare with `text`, the
// whole sentence including the action's own beginning.
struct FailureCase {
    // Printed only when the comparison fails, to tell which row it was.
    const char* what;
    FailedAction action;
    // Has to throw something derived from std::exception; any other type would pass the handler in
    // textOf and end the test.
    std::function<void()> fail;
    const char* text;
};

// Runs a row's failure and gives the sentence for it. Catching by reference keeps the thrown type,
// which failureText needs to tell store, function, sign-in and program errors apart; a copy into
// std::exception would lose it.
QString textOf(const FailureCase& c) {
    try {
        c.fail();
    } catch (const std::exception& e) {
        return failureText(c.action, e);
    }
    // Reached when `fail` returns normally. No row expects this text, so a row that forgets to
    // throw fails instead of passing.
    return QStringLiteral("(no failure)");
}

// Holds the exact wording for pairs of action and failure. A new action or a changed sentence
// belongs here as a row; the second test checks only what must not appear.
TEST(FailureText, EachActionSaysWhatItsFailureMeans) {
    // The same refusal serves many rows, so a difference between their texts can come only from
    // the action: Send ends in "You can't send messages in this chat.", Star in "You can't star
    // messages in this chat."
    const auto refused = [] { throw storeError(code::kPermissionDenied, kRulesText); };
    const FailureCase cases[] = {
        {"a send the rules refuse", FailedAction::Send, refused,
         "Send failed: You can't send messages in this chat."},
        {"a call the rules refuse", FailedAction::StartCall, refused,
         "Couldn't start call: You can't call this person."},
        {"a ring from the call picker", FailedAction::Ring, refused,
         "Couldn't call: You can't call this person."},
        {"a forward into a chat that refuses", FailedAction::Forward, refused,
         "Couldn't forward: You can't send messages in one of the chosen chats."},
        {"a share into a chat that refuses", FailedAction::Share, refused,
         "Couldn't share: You can't send messages in one of the chosen chats."},
        {"a star the rules refuse", FailedAction::Star, refused,
         "Couldn't update star: You can't star messages in this chat."},
        {"a mute after a removal", FailedAction::Mute, refused,
         "Could not update mute: You're no longer a member of this chat."},
        {"a voice note into a chat that refuses", FailedAction::VoiceNote, refused,
         "Couldn't send voice note: You can't send messages in this chat."},
        {"an upload into a chat that refuses", FailedAction::SendFile, refused,
         "Couldn't start upload: You can't send files in this chat."},
        {"adding to a group as a member", FailedAction::AddMembers, refused,
         "Couldn't add: Only group admins can add members."},
        {"a storage refusal names no object", FailedAction::SendFile,
         [] {
             // This message carries a path, unlike the rules' one, yet the expected sentence
             // equals that of the refused upload above: the wording follows code and action, not
             // the store's text.
             throw storeError(code::kPermissionDenied,
                              "User does not have permission to access 'chats/c1/a.pdf'.");
         },
         "Couldn't start upload: You can't send files in this chat."},
        {"an update of a document that is gone", FailedAction::Star,
         [] { throw storeError(code::kNotFound, "No document to update: chats/c1/messages/m1"); },
         "Couldn't update star: This message no longer exists."},
        {"the media server did not start", FailedAction::JoinCall,
         [] { throw functionError(code::kInternal, "The media server did not start."); },
         "Calls aren't available right now. Try again later."},
        {"a function's own refusal keeps its words", FailedAction::HostControl,
         [] { throw functionError(code::kPermissionDenied, "Only the host can do this."); },
         "Couldn't complete: Only the host can do this."},
        {"a function's own precondition keeps its words", FailedAction::EndForAll,
         [] { throw functionError(code::kFailedPrecondition, "This meeting has ended."); },
         "Couldn't end for everyone: This meeting has ended."},
        {"a function's fault in the program says nothing of it", FailedAction::RaiseHand,
         [] { throw functionError(code::kInvalidArgument, "Missing or invalid \"meetingId\"."); },
         "Couldn't update hand: Something went wrong. Try again later."},
        {"the store cannot be written", FailedAction::Send,
         [] { throw storeError(code::kUnavailable, "disk I/O error (SQLITE_IOERR)"); },
         "Send failed: Zelqo can't reach the server right now. Try again."},
        {"too many tries", FailedAction::JoinRequest,
         [] { throw storeError(code::kResourceExhausted, "Quota exceeded."); },
         "Couldn't request: Too many tries. Wait a moment, then try again."},
        {"a session that has ended", FailedAction::Block,
         [] { throw backend::AuthError(QStringLiteral("user-token-expired"), "Token expired"); },
         "Couldn't block: Sign in again, then try once more."},
        {"an unblock the rules refuse", FailedAction::Unblock, refused,
         "Couldn't unblock: You can't unblock this person right now."},
        {"a host's action the rules refuse", FailedAction::HostControl, refused,
         "Couldn't complete: Only the host and co-hosts can do this."},
        {"a live location into a chat that is gone", FailedAction::LiveLocation,
         [] { throw storeError(code::kNotFound, "No document: chats/c1"); },
         "Couldn't start live location: This chat no longer exists."},
        {"a pairing request the server cannot take", FailedAction::StartPairing,
         [] { throw storeError(code::kUnavailable, "database is locked"); },
         "Couldn't start pairing: Zelqo can't reach the server right now. Try again."},
        {"a code sent too often", FailedAction::SendCode,
         [] { throw functionError(code::kResourceExhausted, "Quota exceeded."); },
         "Could not send code: Quota exceeded."},
        {"a sign-in refusal keeps its words, not its code", FailedAction::VerifyCode,
         [] { throw backend::AuthError(QStringLiteral("session-expired"), "The code expired."); },
         "Verification failed: The code expired."},
        {"a pairing token refused keeps its words", FailedAction::LinkDevice,
         [] { throw backend::AuthError(QStringLiteral("invalid-custom-token"), "Bad token."); },
         "Linking failed: Bad token."},
        {"a sign-in refusal without words", FailedAction::ResendCode,
         [] { throw backend::AuthError(QStringLiteral("internal-error"), " "); },
         "Could not resend code: Something went wrong. Try again later."},
        {"the program's own failure keeps its sentence", FailedAction::Forward,
         [] { throw base::StateError(QStringLiteral("Not signed in")); },
         "Couldn't forward: Not signed in"},
    };
    // EXPECT lets the remaining rows run after a mismatch. The expected text is read as UTF-8
    // because the table holds plain char strings.
    for (const FailureCase& c : cases) EXPECT_EQ(textOf(c), QString::fromUtf8(c.text)) << c.what;
}

// Whatever the action and whatever the backend says, the member never reads a code, the
// store's text or a path.
TEST(FailureText, NoCodeOrBackendTextReachesTheMember) {
    // Each code is tried with both error types and all actions, also in pairs that no screen would
    // produce. The last one is a bare literal without a row in the table above.
    const char* codes[] = {code::kPermissionDenied,   code::kNotFound,
                           code::kFailedPrecondition, code::kUnauthenticated,
                           code::kInvalidArgument,    code::kDeadlineExceeded,
                           code::kAlreadyExists,      code::kResourceExhausted,
                           code::kUnavailable,        code::kAborted,
                           code::kInternal,           code::kUnimplemented,
                           code::kCancelled,          "data-loss"};
    // Has a path and a database code in one string, so a single leaked message would show both;
    // the search below needs only the "secret_path" part.
    const QString secret = QStringLiteral("users/u1/secret_path SQLITE_BUSY");
    // Counts through the enum by value. This relies on FailedAction starting at 0, having no gaps
    // and ending with Other; an action declared after Other would never be tried.
    for (int a = 0; a <= int(FailedAction::Other); ++a) {
        const auto action = FailedAction(a);
        for (const char* c : codes) {
            const QString store = failureText(action, storeError(c, secret));
            const QString fn = failureText(action, functionError(c, secret));
            // Codes and brackets are forbidden in both texts, so store and function errors share
            // these two checks.
            for (const QString& shown : {store, fn}) {
                // "cancelled" is also a word of the member's; the other codes are not.
                if (QLatin1String(c) != QLatin1String(code::kCancelled))
                    EXPECT_FALSE(shown.contains(QString::fromLatin1(c)))
                        << a << c << shown.toStdString();
                // Not tied to the code, so it also covers "cancelled", which the check above
                // leaves out.
                EXPECT_FALSE(shown.contains(u'[')) << a << c << shown.toStdString();
            }
            // Asked of the store's text alone: a function's own words may reach the member, as the
            // rows for HostControl and EndForAll show, so `fn` can rightly contain the string.
            EXPECT_FALSE(store.contains(QStringLiteral("secret_path"))) << a << c;
            // Asks failureWords directly and with the rules' sentence, which must be replaced
            // under all codes, not just under kPermissionDenied.
            EXPECT_FALSE(failureWords(action, storeError(c, kRulesText)).contains(kRulesText));
        }
        // A null pointer holds no exception, and rethrowing it would be undefined behaviour, so
        // the overload has to answer without it. Only the end is compared because the beginning
        // differs by action.
        EXPECT_TRUE(failureText(action, std::exception_ptr())
                        .endsWith(QStringLiteral("Something went wrong. Try again later.")));
    }
}

// The refusals as the embedded backend gives them, read in their action's words.
class RealRefusals : public ::testing::Test {
protected:
    // Keeps the uids that signIn returns; the tests name the other person by them.
    RealRefusals() {
        a = asha.signIn(QStringLiteral("+15550000001"));
        b = ben.signIn(QStringLiteral("+15550000002"));
    }
    // Runs one repository call as `who` and gives the sentence the member would read. `run` is a
    // plain function pointer, so there is no lambda object whose captures could die before the
    // coroutine has finished.
    template <typename T>
    QString failureOf(TestEnvironment& who, FailedAction action, QCoro::Task<T> (*run)(QString),
                      const QString& arg) {
        // Makes instance() inside `run` answer for this member. It has to stay alive until the
        // await is over, or the call would run as whoever is current otherwise.
        auto s = who.scope();
        try {
            (void)await(run(arg));
        } catch (const std::exception& e) {
            return failureText(action, e);
        }
        // Equals no expected text, so an action that is wrongly allowed shows up as a failed
        // comparison.
        return QStringLiteral("(done)");
    }

    TestEnvironment asha;
    // Built from `asha` so that both work on the same data; otherwise her block could never refuse
    // him. It is declared after her and therefore destroyed first.
    TestEnvironment ben{asha};
    QString a, b;
};

// Takes the uid by value, as the two below take their chat id: the coroutine keeps its own copy
// across suspensions.
QCoro::Task<FsCall> ringAudio(QString uid) {
    co_return co_await CallsRepo::instance().ring(uid, CallType::Audio);
}

QCoro::Task<FsMessage> sayHello(QString chatId) {
    co_return co_await ChatsRepo::instance().sendText(chatId, QStringLiteral("Hello"));
}

QCoro::Task<int> muteForAYear(QString chatId) {
    // The moment is 4102444800 seconds after the epoch, the start of 2100 in UTC, so the mute lies
    // in the future whenever the test runs.
    co_await ChatsRepo::instance().setMuted(
        chatId, base::DateTime::fromMicrosecondsSinceEpoch(4102444800000000));
    co_return 0;
}

// Asha prepares both refusals, then Ben acts. The block stands behind the first two expectations,
// the removal from the group behind the last two.
TEST_F(RealRefusals, ABlockAndARemovalReadAsTheirActionsRefusals) {
    QString group;
    QString direct;
    {
        // Ends with the block, before failureOf opens Ben's scope. The ids are declared outside
        // because Ben's calls need them afterwards.
        auto s = asha.scope();
        direct = await(ChatsRepo::instance().createOrGetDirect(b)).id;
        group = await(ChatsRepo::instance().createGroup(QStringLiteral("Ward 7"), std::nullopt,
                                                        QStringList{b}, false, false, true))
                    .id;
        // Comes after both chats exist, with Ben in each, so what he meets later is a refusal and
        // not an unknown chat.
        await(ChatsRepo::instance().blockUser(b));
        await(ChatsRepo::instance().removeMember(group, b));
    }
    EXPECT_EQ(failureOf(ben, FailedAction::StartCall, ringAudio, a),
              QStringLiteral("Couldn't start call: You can't call this person."));
    EXPECT_EQ(failureOf(ben, FailedAction::Send, sayHello, direct),
              QStringLiteral("Send failed: You can't send messages in this chat."));
    // Another cause than in the direct chat, but the same sentence: the text depends on the
    // action, not on why the rules refused.
    EXPECT_EQ(failureOf(ben, FailedAction::Send, sayHello, group),
              QStringLiteral("Send failed: You can't send messages in this chat."));
    // The same removal as for the send above, worded differently because the action is Mute.
    EXPECT_EQ(failureOf(ben, FailedAction::Mute, muteForAYear, group),
              QStringLiteral("Could not update mute: You're no longer a member of this chat."));
}

}  // namespace
