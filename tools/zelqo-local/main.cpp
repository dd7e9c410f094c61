// zelqo-local: the command-line companion of the embedded backend. It plays the roles that
// live outside the program — the member's phone approving a pairing code, the backend
// verifying an account, the SMS outbox — and seeds the documents only the backend writes.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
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
#include "backend/local/outbox.h"
#include "backend/local/room_warden.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "media_room/call_token.h"
#include "media_room/media_server.h"
#include "media_room/service/embedded_rooms.h"
#include "seed.h"

using namespace backend;

namespace {

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
}
void printError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// Runs a task to its end from the tool's main loop.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                      bool* done) {
    try {
        value->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

template <typename T>
T run(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = capture(std::move(task), &value, &error, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

QCoro::Task<bool> done(QCoro::Task<> task) {
    co_await task;
    co_return true;
}

struct Command {
    QString usage;
    QString help;
    std::function<int(local::LocalBackend&, const QStringList&)> run;
};

// The uid of an account named by its number or its uid.
QString accountOf(local::LocalAuth& auth, const QString& who) {
    for (const AuthUser& u : auth.accounts()) {
        if (u.uid == who || (!u.phoneNumber.isEmpty() && u.phoneNumber == who)) return u.uid;
    }
    return {};
}

int approve(local::LocalBackend& backend, const QStringList& args) {
    if (args.size() != 3 || args[1] != QLatin1String("--as"))
        throw base::ArgumentError(QStringLiteral("usage: approve CODE --as PHONE"));
    const QString code = args[0];
    const QString phone = args[2];
    if (!local::LocalAuth::isE164(phone))
        throw base::ArgumentError(
            QStringLiteral("%1 is not a number in E.164 form (+919812345678)").arg(phone));
    // A wrong code makes no account: look for the request before anyone signs in.
    run(local::sweepExpiredLinkRequests(backend.adminFirestore()));
    const QuerySnapshot waiting =
        run(backend.adminFirestore()
                .collection(QStringLiteral("linkRequests"))
                .whereEqualTo(QStringLiteral("code"), code)
                .whereEqualTo(QStringLiteral("status"), QStringLiteral("pending"))
                .get());
    if (waiting.empty())
        throw base::ArgumentError(QStringLiteral("No pairing request waits for code %1").arg(code));
    local::LocalAuth& auth = backend.localAuth();
    const QString uid = auth.ensurePhoneAccount(phone);
    run(auth.signInWithCustomToken(auth.mintCustomToken(uid)));
    const Fields arguments{{QStringLiteral("code"), code}};
    run(backend.functions().call(QStringLiteral("approveDeviceLink"), arguments));
    run(done(auth.signOut()));
    print(QStringLiteral("approved: the desktop signs in as %1 (%2)").arg(uid, phone));
    return 0;
}

int verify(local::LocalBackend& backend, const QStringList& args) {
    if (args.size() != 1) throw base::ArgumentError(QStringLiteral("usage: verify PHONE|UID"));
    const QString uid = accountOf(backend.localAuth(), args[0]);
    if (uid.isEmpty()) throw base::ArgumentError(QStringLiteral("No account for %1").arg(args[0]));
    const Fields fields{{QStringLiteral("verified"), true},
                        {QStringLiteral("verifiedAt"), Value::serverTimestamp()},
                        {QStringLiteral("verifiedBy"), QStringLiteral("zelqo-local")}};
    run(done(backend.adminFirestore()
                 .doc(QStringLiteral("users/") + uid)
                 .set(fields, SetOptions{true})));
    print(QStringLiteral("verified %1").arg(uid));
    return 0;
}

int sms(local::LocalBackend& backend, const QStringList& args) {
    if (!args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: sms"));
    const auto messages = backend.localAuth().outbox().messages();
    if (messages.isEmpty()) print(QStringLiteral("(the outbox is empty)"));
    for (const auto& m : messages)
        print(QStringLiteral("%1 %2 to %3: %4").arg(m.at.toIsoString(), m.kind, m.to, m.text));
    return 0;
}

int seedCommand(local::LocalBackend& backend, const QStringList& args) {
    QString member;
    if (args.size() == 2 && args[0] == QLatin1String("--with")) {
        member = args[1];
        if (!local::LocalAuth::isE164(member))
            throw base::ArgumentError(
                QStringLiteral("%1 is not a number in E.164 form").arg(member));
    } else if (!args.isEmpty()) {
        throw base::ArgumentError(QStringLiteral("usage: seed [--with PHONE]"));
    }
    const Deployment demo =
        Deployment::fromFile(QStringLiteral(":/zelqo-local/demo_deployment.json"));
    for (const QString& line : run(zelqo_local::seed(backend, demo, member))) print(line);
    return 0;
}

// The phone-book key of a number, as the desktop's contact book indexes it: its last ten digits.
QString phoneKey(const QString& phone) {
    QString digits;
    for (QChar c : phone) {
        if (c.isDigit()) digits.append(c);
    }
    return digits.right(10);
}

int contacts(local::LocalBackend& backend, const QStringList& args) {
    if (args.size() != 4 || args[1] != QLatin1String("--add"))
        throw base::ArgumentError(QStringLiteral("usage: contacts PHONE|UID --add PHONE NAME"));
    const QString uid = accountOf(backend.localAuth(), args[0]);
    if (uid.isEmpty()) throw base::ArgumentError(QStringLiteral("No account for %1").arg(args[0]));
    const QString key = phoneKey(args[2]);
    const QString name = args[3].trimmed();
    if (key.size() < 7 || name.isEmpty())
        throw base::ArgumentError(QStringLiteral("usage: contacts PHONE|UID --add PHONE NAME"));
    // The member's phone keeps this document; a merge adds the entry and keeps the others.
    const Fields entry{{QStringLiteral("entries"), Fields{{key, name}}}};
    run(done(backend.adminFirestore()
                 .doc(QStringLiteral("users/%1/contact_book/index").arg(uid))
                 .set(entry, SetOptions{true})));
    print(QStringLiteral("%1 now has %2 saved as %3").arg(uid, key, name));
    return 0;
}

int requests(local::LocalBackend& backend, const QStringList& args) {
    if (!args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: requests"));
    run(local::sweepExpiredLinkRequests(backend.adminFirestore()));
    const QuerySnapshot snap =
        run(backend.adminFirestore()
                .collection(QStringLiteral("linkRequests"))
                .whereEqualTo(QStringLiteral("status"), QStringLiteral("pending"))
                .get());
    if (snap.empty()) print(QStringLiteral("(no pending pairing requests)"));
    const base::DateTime now = base::Clock::instance().now();
    for (const DocumentSnapshot& d : snap.docs()) {
        const auto expires = d.get(QStringLiteral("expiresAt")).asTimestamp();
        const bool expired = !expires || expires->toDateTime() < now;
        print(QStringLiteral("%1 code=%2 macUid=%3 expires=%4%5")
                  .arg(d.id(), d.get(QStringLiteral("code")).toString(),
                       d.get(QStringLiteral("macUid")).toString(),
                       expires ? expires->toDateTime().toIsoString() : QStringLiteral("?"),
                       expired ? QStringLiteral(" (expired)") : QString()));
    }
    return 0;
}

int users(local::LocalBackend& backend, const QStringList& args) {
    if (!args.isEmpty()) throw base::ArgumentError(QStringLiteral("usage: users"));
    for (const AuthUser& u : backend.localAuth().accounts()) {
        const DocumentSnapshot doc =
            run(backend.adminFirestore().doc(QStringLiteral("users/") + u.uid).get());
        QString who = !u.phoneNumber.isEmpty() ? u.phoneNumber
                      : !u.email.isEmpty()     ? u.email
                                               : QStringLiteral("(anonymous)");
        const bool verified = doc.get(QStringLiteral("verified")).toBool();
        const bool online = doc.get(QStringLiteral("isOnline")).toBool();
        print(QStringLiteral("%1 %2 verified=%3 online=%4")
                  .arg(u.uid, who, verified ? QStringLiteral("true") : QStringLiteral("false"),
                       online ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return 0;
}

// A room access token for a member, as the program gets one from "getCallToken": the member
// must be let into that call or meeting, and the token lasts as long as the program's.
// The newest call that rings or runs with the member in it, else the newest live meeting.
QString currentRoomOf(local::LocalBackend& backend, const QString& uid) {
    for (const char* collection : {"calls", "meetings"}) {
        const QuerySnapshot snap = run(backend.adminFirestore()
                                           .collection(QString::fromLatin1(collection))
                                           .whereArrayContains(QStringLiteral("memberIds"), uid)
                                           .get());
        QString newest;
        Timestamp newestAt;
        for (const DocumentSnapshot& d : snap.docs()) {
            const QString status = d.get(QStringLiteral("status")).toString();
            if (status != QLatin1String("ringing") && status != QLatin1String("live")) continue;
            const Timestamp at =
                d.get(QStringLiteral("startedAt"))
                    .asTimestamp()
                    .value_or(
                        d.get(QStringLiteral("createdAt")).asTimestamp().value_or(Timestamp{}));
            if (newest.isEmpty() || at > newestAt) {
                newest = d.id();
                newestAt = at;
            }
        }
        if (!newest.isEmpty()) return newest;
    }
    throw base::ArgumentError(
        QStringLiteral("%1 is in no ringing or live call or meeting; name the room.").arg(uid));
}

int roomToken(local::LocalBackend& backend, const QStringList& args) {
    if (args.size() != 1 && args.size() != 2)
        throw base::ArgumentError(QStringLiteral("usage: room-token PHONE|UID [ROOM]"));
    const QString uid = accountOf(backend.localAuth(), args[0]);
    if (uid.isEmpty()) throw base::ArgumentError(QStringLiteral("No account for %1").arg(args[0]));
    const QString room = args.size() == 2 ? args[1] : currentRoomOf(backend, uid);
    const QString folder = backend.engine().folder();
    const QString serverFolder = folder + QStringLiteral("/media-server");
    auto server = std::make_shared<media_room::MediaServer>(serverFolder);
    const bool wasRunning = server->attachIfRunning();
    auto rooms = std::make_shared<media_room::EmbeddedRooms>(
        server, serverFolder, media_room::RoomIdentitySigner::openOrCreate(folder), QString());
    auto warden = std::make_shared<local::RoomWarden>(backend.sharedEngine(), rooms);
    warden->installOn(backend.localFunctions());
    local::Identity member;
    member.uid = uid;
    const Fields answer = run(backend.localFunctions().callAs(
        member, QStringLiteral("getCallToken"), Fields{{QStringLiteral("roomName"), room}}));
    const QString url = answer.value(QStringLiteral("url")).toString();
    const QString token = answer.value(QStringLiteral("token")).toString();
    print(QStringLiteral("room: ") + room);
    print(QStringLiteral("url: ") + url);
    print(QStringLiteral("token: ") + token);
    print(QStringLiteral("role: ") + answer.value(QStringLiteral("role")).toString());
    print(QStringLiteral("\nJoin as that member with test media (the token lasts %1 minutes):")
              .arg(local::kRoomTokenLifetime.count() / 60));
    print(QStringLiteral("  zelqo-room-peer --url %1 --token %2 --mic --camera").arg(url, token));
    if (!wasRunning) {
        printError(QStringLiteral(
            "zelqo-local: no media server was running, and the one this command started stops "
            "a minute after it unless Zelqo uses it: start the call in Zelqo first, then ask for "
            "the token."));
    }
    return 0;
}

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

void usage() {
    print(
        QStringLiteral("usage: zelqo-local [--backend FOLDER] COMMAND [ARGS]\n\n"
                       "The companion of Zelqo's embedded backend (the folder the program uses, "
                       "unless --backend names\n"
                       "another one).\n\nCommands:"));
    for (const auto& [name, c] : commands()) print(QStringLiteral("  %1").arg(c.usage));
    print(QStringLiteral("\nzelqo-local COMMAND --help tells more."));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqo-local"));
    QStringList args = app.arguments().mid(1);
    base::Environment env;
    QString folder;
    if (args.size() >= 2 && args[0] == QLatin1String("--backend")) {
        folder = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    const auto it = commands().find(args[0]);
    if (it == commands().end()) {
        printError(QStringLiteral("zelqo-local: unknown command \"%1\"").arg(args[0]));
        usage();
        return 2;
    }
    const QStringList rest = args.mid(1);
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        print(QStringLiteral("usage: zelqo-local %1\n\n%2").arg(it->second.usage, it->second.help));
        return 0;
    }
    try {
        if (folder.isEmpty()) folder = Deployment::instance().localBackendFolder();
        // The tool acts as other devices: it keeps no sign-in of its own.
        local::LocalBackend backend(folder, local::LocalBackend::Options{});
        if (const QString problem = backend.engine().writeProblem(); !problem.isEmpty()) {
            printError(QStringLiteral("zelqo-local: ") + problem);
            return 1;
        }
        return it->second.run(backend, rest);
    } catch (const base::ArgumentError& e) {
        printError(e.message());
        return 2;
    } catch (const std::exception& e) {
        printError(QStringLiteral("zelqo-local: ") + base::errorText(e));
        return 1;
    }
}
