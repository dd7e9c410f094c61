#pragma once

#include <QLatin1String>

// The words of the server's protocol. A client greets with "hello" and waits for "welcome";
// then each request names its operation ("op") and an id that its reply ("re") carries back.
// The server also sends, unasked, the snapshots of live queries ("snap", "lerr"), the
// changes of the connection's sign-in ("auth", "session"), the steps of a phone verification
// ("phone"), and "bye" with the reason before it closes a connection itself.
namespace backend::wire {

// A client and a server of different versions do not talk: the client is told to update.
constexpr int kProtocolVersion = 1;

namespace op {
inline constexpr QLatin1String kHello("hello");
inline constexpr QLatin1String kPing("ping");
// The document database.
inline constexpr QLatin1String kGet("get");
inline constexpr QLatin1String kQuery("query");
inline constexpr QLatin1String kCount("count");
inline constexpr QLatin1String kCommit("commit");
inline constexpr QLatin1String kTxGet("txget");
inline constexpr QLatin1String kTxCommit("txcommit");
inline constexpr QLatin1String kListenDoc("ldoc");
inline constexpr QLatin1String kListenQuery("lquery");
inline constexpr QLatin1String kListenCount("lcount");
inline constexpr QLatin1String kUnlisten("unlisten");
// Functions.
inline constexpr QLatin1String kCall("call");
// Authentication.
inline constexpr QLatin1String kSignInAnonymously("anon");
inline constexpr QLatin1String kSignInWithToken("token");
inline constexpr QLatin1String kVerifyPhone("phone");
inline constexpr QLatin1String kSignInWithPhone("phoneIn");
inline constexpr QLatin1String kEmailSignUp("emailUp");
inline constexpr QLatin1String kEmailSignIn("emailIn");
inline constexpr QLatin1String kPasswordReset("reset");
inline constexpr QLatin1String kSignOut("signOut");
inline constexpr QLatin1String kDeleteUser("deleteUser");
inline constexpr QLatin1String kUpdatePhone("phoneUpdate");
inline constexpr QLatin1String kIdToken("idToken");
// Storage.
inline constexpr QLatin1String kUploadBegin("upBegin");
inline constexpr QLatin1String kUploadChunk("upChunk");
inline constexpr QLatin1String kUploadEnd("upEnd");
inline constexpr QLatin1String kUploadCancel("upCancel");
inline constexpr QLatin1String kDownloadUrl("url");
inline constexpr QLatin1String kGetData("data");
inline constexpr QLatin1String kGetMetadata("meta");
inline constexpr QLatin1String kDeleteObject("delObject");
// The companion's commands (a connection greeted with the companion's key only).
inline constexpr QLatin1String kCompanion("companion");
}  // namespace op

namespace ev {
inline constexpr QLatin1String kWelcome("welcome");
inline constexpr QLatin1String kReply("re");
inline constexpr QLatin1String kSnapshot("snap");
inline constexpr QLatin1String kListenError("lerr");
inline constexpr QLatin1String kAuth("auth");
inline constexpr QLatin1String kSession("session");
inline constexpr QLatin1String kPhone("phone");
inline constexpr QLatin1String kBye("bye");
}  // namespace ev

// An upload's file crosses in pieces of this size; a few travel at once.
constexpr qsizetype kUploadChunkBytes = 512 * 1024;
constexpr int kUploadChunksInFlight = 4;

}  // namespace backend::wire
