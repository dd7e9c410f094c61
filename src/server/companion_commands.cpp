/*
 * Runs one companion command line against a backend opened just for it, and gathers the printed
 * lines and the exit code in a CompanionResult. The entry point answers help and unknown names
 * itself; otherwise it finds the handler in a table and hands it a Run that ties together the
 * backend, the room warden, the remaining words and the result. Handlers check their words first,
 * then work through the admin store, the accounts or the functions, appending lines as they go.
 * They report failure by throwing, which becomes an error line and a nonzero code.
 */
#include "server/companion_commands.h"

#include <functional>
#include <map>

#include "backend/auth.h"
#include "backend/deployment.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/call_functions.h"
#include "backend/local/engine.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/outbox.h"
#include "backend/local/room_warden.h"
#include "base/clock.h"
#include "base/errors.h"
#include "server/seed.h"

using namespace backend;

namespace server {
namespace {

// What a handler works with. The backend and the result are borrowed from the coroutine that runs
// the command, so a Run must not outlive it. The warden is null where the server runs no rooms,
// and args leaves out the command's own name.
struct Run {
    local::LocalBackend& backend;
    std::shared_ptr<local::RoomWarden> warden;
    QStringList args;
    CompanionResult& result;
    void print(const QString& line) { result.out.append(line); }
    void printError(const QString& line) { result.err.append(line); }
};

using Handler = std::function<QCoro::Task<>(Run& run)>;

// One entry of the command table. The usage text starts at the command's name; the program name is
// put before it when help is printed.
struct Command {
    QString usage;
    QString help;
    Handler handler;
};

// The uid of an account named by its number or its uid.
QString accountOf(local::LocalAuth& auth, const QString& who) {
    for (const AuthUser& u : auth.accounts()) {
        // An account without a number must not match an empty argument, hence the check before the
        // comparison. When nothing matches, the result is an empty string, which callers must
        // test.
        if (u.uid == who || (!u.phoneNumber.isEmpty() && u.phoneNumber == who)) return u.uid;
    }
    return {};
}

QString requireAccount(local::LocalAuth& auth, const QString& who) {
    const QString uid = accountOf(auth, who);
    if (uid.isEmpty()) throw base::ArgumentError(QStringLiteral("No account for %1").arg(who));
    return uid;
}

// Plays the member's phone: it signs in with a token minted for the account, calls the function
// under that sign-in, and signs out again.
QCoro::Task<> approve(Run& run) {
    const QStringList& args = run.args;
    // The size is tested first, so args[1] exists when it is read. "approve 123456 --as
    // +919812345678" arrives here as three words, with the code at 0 and the number at 2.
    if (args.size() != 3 || args[1] != QLatin1String("--as"))
        throw base::ArgumentError(QStringLiteral("usage: approve CODE --as PHONE"));
    const QString code = args[0];
    const QString phone = args[2];
    if (!local::LocalAuth::isE164(phone))
        throw base::ArgumentError(
            QStringLiteral("%1 is not a number in E.164 form (+919812345678)").arg(phone));
    local::LocalBackend& backend = run.backend;
    // A wrong code makes no account: look for the request before anyone signs in.
    co_await local::sweepExpiredLinkRequests(backend.adminFirestore());
    // Both filters must hold, so a request with this code whose status has moved on from pending
    // does not count as waiting.
    const QuerySnapshot waiting =
        co_await backend.adminFirestore()
            .collection(QStringLiteral("linkRequests"))
            .whereEqualTo(QStringLiteral("code"), code)
            .whereEqualTo(QStringLiteral("status"), QStringLiteral("pending"))
            .get();
    if (waiting.empty())
        throw base::ArgumentError(QStringLiteral("No pairing request waits for code %1").arg(code));
    local::LocalAuth& auth = backend.localAuth();
    const QString uid = auth.ensurePhoneAccount(phone);
    // The sign-in has to come before the call below, which passes only the code and names no
    // member.
    co_await auth.signInWithCustomToken(auth.mintCustomToken(uid));
    const Fields arguments{{QStringLiteral("code"), code}};
    co_await backend.functions().call(QStringLiteral("approveDeviceLink"), arguments);
    co_await auth.signOut();
    run.print(QStringLiteral("approved: the desktop signs in as %1 (%2)").arg(uid, phone));
}

QCoro::Task<> verify(Run& run) {
    if (run.args.size() != 1) throw base::ArgumentError(QStringLiteral("usage: verify PHONE|UID"));
    const QString uid = requireAccount(run.backend.localAuth(), run.args[0]);
    const Fields fields{{QStringLiteral("verified"), true},
                        {QStringLiteral("verifiedAt"), Value::serverTimestamp()},
                        {QStringLiteral("verifiedBy"), QStringLiteral("zelqo-local")}};
    // The true asks for a merge: the three verification fields are written and the rest of the
    // member's document stays.
    co_await run.backend.adminFirestore()
        .doc(QStringLiteral("users/") + uid)
        .set(fields, SetOptions{true});
    run.print(QStringLiteral("verified %1").arg(uid));
}

QCoro::Task<> sms(Run& run) {
    if (!run.args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: sms"));
    const auto messages = run.backend.localAuth().outbox().messages();
    if (messages.isEmpty()) run.print(QStringLiteral("(the outbox is empty)"));
    // The values go in through one arg call, which fills the places in a single pass, so a message
    // text that itself contains "%1" is printed as it is.
    for (const auto& m : messages)
        run.print(QStringLiteral("%1 %2 to %3: %4").arg(m.at.toIsoString(), m.kind, m.to, m.text));
    // Nothing is awaited here; this statement is what makes the function a coroutine and so gives
    // it a Task to return.
    co_return;
}

QCoro::Task<> seedCommand(Run& run) {
    const QStringList& args = run.args;
    // Stays empty without --with, and is then passed on to the seeding as "no member".
    QString member;
    if (args.size() == 2 && args[0] == QLatin1String("--with")) {
        member = args[1];
        if (!local::LocalAuth::isE164(member))
            throw base::ArgumentError(
                QStringLiteral("%1 is not a number in E.164 form").arg(member));
    } else if (!args.isEmpty()) {
        throw base::ArgumentError(QStringLiteral("usage: seed [--with PHONE]"));
    }
    const Deployment demo = Deployment::fromFile(QStringLiteral(":/server/demo_deployment.json"));
    // The seeding is awaited once, before the loop starts, so its lines appear only after it has
    // finished.
    for (const QString& line : co_await seed(run.backend, demo, member)) run.print(line);
}

// The phone-book key of a number, as the desktop's contact book indexes it: its last ten digits.
QString phoneKey(const QString& phone) {
    QString digits;
    for (QChar c : phone) {
        if (c.isDigit()) digits.append(c);
    }
    // "+91 98123-45678" gives the digits 919812345678 and so the key 9812345678, the same as when
    // the number is typed without its country code. A number with fewer than ten digits is kept
    // whole.
    return digits.right(10);
}

QCoro::Task<> contacts(Run& run) {
    const QStringList& args = run.args;
    // NAME is a single word of the list: a name with spaces must arrive as one argument, or the
    // count is no longer four.
    if (args.size() != 4 || args[1] != QLatin1String("--add"))
        throw base::ArgumentError(QStringLiteral("usage: contacts PHONE|UID --add PHONE NAME"));
    const QString uid = requireAccount(run.backend.localAuth(), args[0]);
    const QString key = phoneKey(args[2]);
    const QString name = args[3].trimmed();
    // Checked on the digits, not on the typed text: "12-34-56" leaves six and is refused, as is a
    // name made only of spaces.
    if (key.size() < 7 || name.isEmpty())
        throw base::ArgumentError(QStringLiteral("usage: contacts PHONE|UID --add PHONE NAME"));
    // The member's phone keeps this document; a merge adds the entry and keeps the others.
    const Fields entry{{QStringLiteral("entries"), Fields{{key, name}}}};
    // Saving a number again under another name replaces its entry, since both writes use the same
    // key.
    co_await run.backend.adminFirestore()
        .doc(QStringLiteral("users/%1/contact_book/index").arg(uid))
        .set(entry, SetOptions{true});
    run.print(QStringLiteral("%1 now has %2 saved as %3").arg(uid, key, name));
}

QCoro::Task<> requests(Run& run) {
    if (!run.args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: requests"));
    local::LocalFirestore& db = run.backend.adminFirestore();
    // Sweeps before the query, so that requests already expired by now are dealt with before the
    // list is read.
    co_await local::sweepExpiredLinkRequests(db);
    const QuerySnapshot snap =
        co_await db.collection(QStringLiteral("linkRequests"))
            .whereEqualTo(QStringLiteral("status"), QStringLiteral("pending"))
            .get();
    if (snap.empty()) run.print(QStringLiteral("(no pending pairing requests)"));
    const base::DateTime now = base::Clock::instance().now();
    for (const DocumentSnapshot& d : snap.docs()) {
        const auto expires = d.get(QStringLiteral("expiresAt")).asTimestamp();
        // A request without a readable expiry counts as expired, and its time is printed as "?".
        // The clock is read once before the loop, so all rows are judged against the same moment.
        const bool expired = !expires || expires->toDateTime() < now;
        run.print(QStringLiteral("%1 code=%2 macUid=%3 expires=%4%5")
                      .arg(d.id(), d.get(QStringLiteral("code")).toString(),
                           d.get(QStringLiteral("macUid")).toString(),
                           expires ? expires->toDateTime().toIsoString() : QStringLiteral("?"),
                           expired ? QStringLiteral(" (expired)") : QString()));
    }
}

QCoro::Task<> users(Run& run) {
    if (!run.args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: users"));
    for (const AuthUser& u : run.backend.localAuth().accounts()) {
        // One document read per account, each awaited before the next, so the lines keep the order
        // of the account list.
        const DocumentSnapshot doc =
            co_await run.backend.adminFirestore().doc(QStringLiteral("users/") + u.uid).get();
        // Shows the phone number first, the mail address only when there is no number, and
        // "(anonymous)" when there is neither.
        QString who = !u.phoneNumber.isEmpty() ? u.phoneNumber
                      : !u.email.isEmpty()     ? u.email
                                               : QStringLiteral("(anonymous)");
        const bool verified = doc.get(QStringLiteral("verified")).toBool();
        const bool online = doc.get(QStringLiteral("isOnline")).toBool();
        run.print(QStringLiteral("%1 %2 verified=%3 online=%4")
                      .arg(u.uid, who, verified ? QStringLiteral("true") : QStringLiteral("false"),
                           online ? QStringLiteral("true") : QStringLiteral("false")));
    }
}

// The newest call that rings or runs with the member in it, else the newest live meeting.
QCoro::Task<QString> currentRoomOf(local::LocalFirestore& db, QString uid) {
    // The order matters: meetings are searched only when no call qualifies, so a ringing call wins
    // even over a meeting that started later.
    for (const char* collection : {"calls", "meetings"}) {
        const QuerySnapshot snap = co_await db.collection(QString::fromLatin1(collection))
                                       .whereArrayContains(QStringLiteral("memberIds"), uid)
                                       .get();
        QString newest;
        Timestamp newestAt;
        for (const DocumentSnapshot& d : snap.docs()) {
            const QString status = d.get(QStringLiteral("status")).toString();
            if (status != QLatin1String("ringing") && status != QLatin1String("live")) continue;
            // A call that still rings may have no start time, so its creation time stands in. A
            // call created at 10:00 and not started loses to one created at 9:50 and started at
            // 10:05.
            const Timestamp at =
                d.get(QStringLiteral("startedAt"))
                    .asTimestamp()
                    .value_or(
                        d.get(QStringLiteral("createdAt")).asTimestamp().value_or(Timestamp{}));
            // The first match is taken whatever its time, so a document with neither time can
            // still be chosen. On equal times the one met first stays.
            if (newest.isEmpty() || at > newestAt) {
                newest = d.id();
                newestAt = at;
            }
        }
        if (!newest.isEmpty()) co_return newest;
    }
    throw base::ArgumentError(
        QStringLiteral("%1 is in no ringing or live call or meeting; name the room.").arg(uid));
}

void printToken(Run& run, const QString& room, const Fields& answer) {
    const QString url = answer.value(QStringLiteral("url")).toString();
    const QString token = answer.value(QStringLiteral("token")).toString();
    run.print(QStringLiteral("room: ") + room);
    run.print(QStringLiteral("url: ") + url);
    run.print(QStringLiteral("token: ") + token);
    run.print(QStringLiteral("role: ") + answer.value(QStringLiteral("role")).toString());
    // The lifetime's count is divided by 60 in whole numbers to give minutes: a count of 600
    // prints 10.
    run.print(QStringLiteral("\nJoin as that member with test media (the token lasts %1 minutes):")
                  .arg(local::kRoomTokenLifetime.count() / 60));
    run.print(
        QStringLiteral("  zelqo-room-peer --url %1 --token %2 --mic --camera").arg(url, token));
}

// A room access token for a member, as the program gets one from "getCallToken": the member
// must be let into that call or meeting, and the token lasts as long as the program's.
QCoro::Task<> roomToken(Run& run) {
    const QStringList& args = run.args;
    if (args.size() != 1 && args.size() != 2)
        throw base::ArgumentError(QStringLiteral("usage: room-token PHONE|UID [ROOM]"));
    if (!run.warden) throw base::StateError(QStringLiteral("This server runs no media rooms."));
    const QString uid = requireAccount(run.backend.localAuth(), args[0]);
    QString room;
    if (args.size() == 2) {
        room = args[1];
    } else {
        room = co_await currentRoomOf(run.backend.adminFirestore(), uid);
    }
    // The function runs under this identity directly, so no account is signed in or out here,
    // unlike when a pairing code is approved.
    local::Identity member;
    member.uid = uid;
    const QString function = QStringLiteral("getCallToken");
    Fields arguments;
    arguments.insert(QStringLiteral("roomName"), room);
    const Fields answer = co_await run.backend.localFunctions().callAs(member, function, arguments);
    printToken(run, room, answer);
}

// Built on first use and kept until the program ends, so an iterator into it stays valid while a
// command is suspended. The map sorts by name, which puts the usage list in alphabetical order
// whatever the order below.
const std::map<QString, Command>& commands() {
    static const std::map<QString, Command> table{
        {QStringLiteral("approve"),
         {QStringLiteral("approve CODE --as PHONE"),
          QStringLiteral("Approves the desktop's pairing code as the member's phone would: signs "
                         "in the account of PHONE\n"
                         "(created when missing) and calls \"approveDeviceLink\" with CODE. The "
                         "waiting desktop then\n"
                         "signs in to that account."),
          approve}},
        {QStringLiteral("verify"),
         {QStringLiteral("verify PHONE|UID"),
          QStringLiteral("Marks the account verified, as the community's admins would after "
                         "checking the registration."),
          verify}},
        {QStringLiteral("sms"),
         {QStringLiteral("sms"),
          QStringLiteral("Shows the outbox: the one-time codes and mails the backend has sent."),
          sms}},
        {QStringLiteral("seed"),
         {QStringLiteral("seed [--with PHONE]"),
          QStringLiteral("Writes a demo community: verified colleagues with chats and messages, a "
                         "group, a meeting,\n"
                         "announcements, events and published recordings. With --with, the account "
                         "of PHONE joins the\n"
                         "group and gets a chat with every colleague; members seeded before stay "
                         "in the group. Running it\n"
                         "again rewrites the same documents."),
          seedCommand}},
        {QStringLiteral("contacts"),
         {QStringLiteral("contacts PHONE|UID --add PHONE NAME"),
          QStringLiteral("Saves a number in the account's phone book, as the member's phone "
                         "would sync it: the desktop\n"
                         "then knows that number by NAME (statuses, names, privacy pickers)."),
          contacts}},
        {QStringLiteral("requests"),
         {QStringLiteral("requests"),
          QStringLiteral("Lists the pending pairing requests with their codes."), requests}},
        {QStringLiteral("room-token"),
         {QStringLiteral("room-token PHONE|UID [ROOM]"),
          QStringLiteral("Mints the access token of a call's or meeting's room for the member, as "
                         "\"getCallToken\" gives\n"
                         "it to the program, and prints the zelqo-room-peer command that joins "
                         "with it. ROOM is the call\n"
                         "or meeting id (a meeting's is the end of its link); without it, the "
                         "member's newest ringing or\n"
                         "live call, else live meeting. The member must be let into that room."),
          roomToken}},
        {QStringLiteral("users"),
         {QStringLiteral("users"),
          QStringLiteral("One line per account: <uid> <phone or e-mail> verified=<true|false> "
                         "online=<true|false>."),
          users}},
    };
    return table;
}

// The command lines come from the table, so a new entry there shows up without a change here.
QStringList usage() {
    QStringList lines{
        QStringLiteral("usage: zelqo-local [--backend FOLDER] COMMAND [ARGS]\n\n"
                       "The companion of Zelqo's embedded backend (the folder the program uses, "
                       "unless --backend names\n"
                       "another one). It asks the backend's server, which it starts when none "
                       "runs.\n\nCommands:")};
    for (const auto& [name, c] : commands()) lines.append(QStringLiteral("  %1").arg(c.usage));
    lines.append(QStringLiteral("\nzelqo-local COMMAND --help tells more."));
    return lines;
}

// Takes the handler by value, which keeps that copy alive in the coroutine frame until the command
// ends. The Run is only pointed to and must live in the awaiting caller.
QCoro::Task<> runCommand(Handler handler, Run* run) {
    co_await handler(*run);
}

}  // namespace

// Only stores what it is given; a backend is opened later, for each command that really runs.
CompanionCommands::CompanionCommands(QString backendFolder,
                                     std::shared_ptr<local::RoomWarden> warden)
    : folder_(std::move(backendFolder)), warden_(std::move(warden)) {}

QCoro::Task<CompanionResult> CompanionCommands::run(QStringList args) {
    CompanionResult result;
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        result.out = usage();
        // The same text is an error when no command was given (2) and a success when help was
        // asked for (0).
        result.code = args.isEmpty() ? 2 : 0;
        co_return result;
    }
    const auto it = commands().find(args[0]);
    if (it == commands().end()) {
        result.err.append(QStringLiteral("zelqo-local: unknown command \"%1\"").arg(args[0]));
        result.out = usage();
        result.code = 2;
        co_return result;
    }
    const QStringList rest = args.mid(1);
    // Looked for anywhere after the command and before a backend is opened, so asking for help
    // touches no data. A contact NAME of "-h" would therefore print the help as well.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        result.out.append(
            QStringLiteral("usage: zelqo-local %1\n\n%2").arg(it->second.usage, it->second.help));
        co_return result;
    }
    // The command acts as other devices and as the backend itself: it keeps no sign-in.
    local::LocalBackend::Options options;
    options.backendTimers = false;
    // Held by this coroutine's frame, so the reference in the Run stays valid across every
    // suspension of the handler.
    auto backend = std::make_shared<local::LocalBackend>(folder_, options);
    // Must come before the handler starts, so that a function called by a command already has the
    // room hook.
    if (warden_) warden_->installOn(backend->localFunctions());
    Run run{*backend, warden_, rest, result};
    try {
        co_await runCommand(it->second.handler, &run);
    } catch (const base::ArgumentError& e) {
        // Lines the handler printed before it threw stay in the result and are returned along with
        // the error. Code 2 marks wrong arguments; the other caught exceptions give 1.
        result.err.append(e.message());
        result.code = 2;
    } catch (const std::exception& e) {
        result.err.append(QStringLiteral("zelqo-local: ") + base::errorText(e));
        result.code = 1;
    }
    co_return result;
}

}  // namespace server
