// The backend half of pairing a desktop with the member's phone.
#include <algorithm>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_firestore.h"
#include "backend/local/sqlite.h"
#include "backend/path.h"
#include "base/clock.h"

namespace backend::local {
namespace {

constexpr char kRequests[] = "linkRequests";
// How long a code can be approved, from the moment the backend stamped its request.
constexpr auto kRequestLifetime = std::chrono::seconds(300);
// Wrong codes one caller may try before being refused for a while ...
constexpr int kWrongCodesAllowed = 5;
// ... and the wrong codes one request may be named with (by its QR code's id), and typed codes
// may miss from every caller together: accounts are cheap to make, so a flood of them guesses
// no code faster than these allow.
constexpr int kWrongCodesPerRequest = 5;
constexpr int kWrongTypedCodesAllowed = 50;
constexpr qint64 kWrongCodeWindowUs = 15LL * 60 * 1000000;

BackendError fail(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

qint64 nowUs() {
    return base::Clock::instance().now().toMicrosecondsSinceEpoch();
}

void ensureAttemptsTable(Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS function_attempts(key TEXT NOT NULL, at_us INTEGER NOT NULL)");
}

int wrongCodes(Database& db, const QString& key) {
    Statement& st =
        db.cached("SELECT count(*) FROM function_attempts WHERE key = ?1 AND at_us > ?2");
    st.bind(1, key).bind(2, nowUs() - kWrongCodeWindowUs);
    int n = 0;
    if (st.step()) n = int(st.columnInt(0));
    st.reset();
    return n;
}

void recordWrongCode(Database& db, const QString& key) {
    db.cached("DELETE FROM function_attempts WHERE at_us <= ?1")
        .bind(1, nowUs() - kWrongCodeWindowUs)
        .exec();
    db.cached("INSERT INTO function_attempts(key, at_us) VALUES(?1, ?2)")
        .bind(1, key)
        .bind(2, nowUs())
        .exec();
}

// By the backend's own clock: the lifetime from "createdAt" (which the rules hold to the
// moment of the write), or sooner when the desktop's "expiresAt" says so. A request without
// the stamp never was approvable.
bool expired(const DocumentSnapshot& request) {
    const auto created = request.get(QStringLiteral("createdAt")).asTimestamp();
    if (!created) return true;
    base::DateTime end = created->toDateTime() + kRequestLifetime;
    if (const auto asked = request.get(QStringLiteral("expiresAt")).asTimestamp())
        end = std::min(end, asked->toDateTime());
    return end < base::Clock::instance().now();
}

bool pending(const DocumentSnapshot& request) {
    return request.get(QStringLiteral("status")).toString() == QLatin1String("pending");
}

bool markedExpired(const DocumentSnapshot& request) {
    return request.get(QStringLiteral("status")).toString() == QLatin1String("expired");
}

}  // namespace

QCoro::Task<int> sweepExpiredLinkRequests(LocalFirestore& admin) {
    const QuerySnapshot waiting =
        co_await admin.collection(QString::fromLatin1(kRequests))
            .whereEqualTo(QStringLiteral("status"), QStringLiteral("pending"))
            .get();
    WriteBatch batch = admin.batch();
    int swept = 0;
    for (const DocumentSnapshot& d : waiting.docs()) {
        if (!expired(d) || swept == 500)
            continue;  // a batch holds 500 writes; the rest go next time
        batch.update(admin.doc(d.path()),
                     Fields{{QStringLiteral("status"), QStringLiteral("expired")}});
        ++swept;
    }
    if (swept > 0) co_await batch.commit();
    co_return swept;
}

namespace {

// The pending request a call names (by id and code, or by code alone), after the caller's
// rights and the wrong-code limit are checked; fails with the words the scanner tells apart.
QCoro::Task<DocumentSnapshot> findPendingRequest(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    if (caller.uid.isEmpty())
        throw fail(code::kUnauthenticated, QStringLiteral("Sign in on the phone first."));
    if (caller.anonymous) {
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Only a signed-in member can link a device."));
    }
    const QString requestId = arguments.value(QStringLiteral("requestId")).toString().trimmed();
    const QString code = arguments.value(QStringLiteral("code")).toString().trimmed();
    if (requestId.isEmpty() && code.isEmpty()) {
        throw fail(code::kInvalidArgument,
                   QStringLiteral("A pairing code or request id is needed."));
    }

    Database& db = context.engine->database();
    ensureAttemptsTable(db);
    const QString attemptsKey = QStringLiteral("approveDeviceLink:") + caller.uid;
    // What a wrong code counts against besides the caller: the request it names, or every
    // waiting request when it is typed.
    const QString targetKey = requestId.isEmpty()
                                  ? QStringLiteral("approveDeviceLink:typed")
                                  : QStringLiteral("approveDeviceLink:request:") + requestId;
    const int targetLimit = requestId.isEmpty() ? kWrongTypedCodesAllowed : kWrongCodesPerRequest;
    if (wrongCodes(db, attemptsKey) >= kWrongCodesAllowed ||
        wrongCodes(db, targetKey) >= targetLimit) {
        throw fail(
            code::kResourceExhausted,
            QStringLiteral("Too many wrong pairing codes. Wait a few minutes and try again."));
    }
    const auto recordWrong = [&db, &attemptsKey, &targetKey] {
        recordWrongCode(db, attemptsKey);
        recordWrongCode(db, targetKey);
    };

    LocalFirestore& admin = *context.admin;
    co_await sweepExpiredLinkRequests(admin);
    DocumentSnapshot request;
    if (!requestId.isEmpty()) {
        if (!path::isValidSegment(requestId))
            throw fail(code::kNotFound, QStringLiteral("No pairing request waits for this code."));
        request = co_await admin.doc(QString::fromLatin1(kRequests) + u'/' + requestId).get();
        if (!request.exists())
            throw fail(code::kNotFound, QStringLiteral("No pairing request waits for this code."));
        if (!code.isEmpty() && request.get(QStringLiteral("code")).toString() != code) {
            recordWrong();
            throw fail(code::kPermissionDenied,
                       QStringLiteral("The code does not match this pairing request."));
        }
        if (code.isEmpty())
            throw fail(code::kPermissionDenied, QStringLiteral("The pairing code is missing."));
    } else {
        // By code alone: the newest request that still waits, else say why none does.
        const QuerySnapshot found = co_await admin.collection(QString::fromLatin1(kRequests))
                                        .whereEqualTo(QStringLiteral("code"), code)
                                        .get();
        std::optional<DocumentSnapshot> best;
        int waiting = 0;
        bool anyExpired = false;
        bool anyUsed = false;
        for (const DocumentSnapshot& d : found.docs()) {
            if (markedExpired(d)) {
                anyExpired = true;
            } else if (!pending(d)) {
                anyUsed = true;
            } else if (expired(d)) {
                anyExpired = true;
            } else {
                ++waiting;
                best = d;
            }
        }
        // A typed code must name one computer: a second one waiting with the same code could
        // be someone else's, planted to be approved in its place.
        if (waiting > 1) {
            throw fail(code::kAborted,
                       QStringLiteral("More than one computer shows this code. Scan its QR code "
                                      "instead, or make a new code on it."));
        }
        if (!best) {
            if (anyExpired)
                throw fail(code::kDeadlineExceeded,
                           QStringLiteral("This pairing code has expired."));
            if (anyUsed)
                throw fail(code::kFailedPrecondition,
                           QStringLiteral("This pairing code was already used."));
            recordWrong();
            throw fail(code::kNotFound, QStringLiteral("No pairing request waits for this code."));
        }
        request = *best;
    }
    if (markedExpired(request) || (pending(request) && expired(request))) {
        throw fail(code::kDeadlineExceeded, QStringLiteral("This pairing request has expired."));
    }
    if (!pending(request))
        throw fail(code::kFailedPrecondition,
                   QStringLiteral("This pairing request was already used."));
    co_return request;
}

QString deviceNameOf(const DocumentSnapshot& request) {
    const QString name = request.get(QStringLiteral("deviceName")).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("Windows PC") : name.left(64);
}

}  // namespace

QCoro::Task<Fields> describeDeviceLink(FunctionContext context, Fields arguments) {
    const DocumentSnapshot request = co_await findPendingRequest(context, arguments);
    Fields result{{QStringLiteral("requestId"), request.id()},
                  {QStringLiteral("deviceName"), deviceNameOf(request)},
                  {QStringLiteral("platform"), request.get(QStringLiteral("platform")).toString()}};
    co_return result;
}

QCoro::Task<Fields> approveDeviceLink(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    LocalFirestore& admin = *context.admin;
    const DocumentSnapshot request = co_await findPendingRequest(context, arguments);

    // The token names this link: unlinking the computer later ends the session it opens.
    const QString token =
        context.auth->mintCustomToken(caller.uid, base::Millis(5 * 60 * 1000), request.id());
    const QString deviceName = deviceNameOf(request);
    WriteBatch batch = admin.batch();
    const Fields approval{{QStringLiteral("status"), QStringLiteral("approved")},
                          {QStringLiteral("customToken"), token},
                          {QStringLiteral("approvedBy"), caller.uid},
                          {QStringLiteral("approvedAt"), Value::serverTimestamp()}};
    batch.update(admin.doc(request.path()), approval);
    const Fields device{
        {QStringLiteral("deviceName"), deviceName},
        {QStringLiteral("platform"), request.get(QStringLiteral("platform")).toString()},
        {QStringLiteral("requestId"), request.id()},
        {QStringLiteral("linkedAt"), Value::serverTimestamp()}};
    batch.set(admin.doc(QStringLiteral("users/%1/linked_devices/%2").arg(caller.uid, request.id())),
              device);
    co_await batch.commit();
    Fields result{{QStringLiteral("ok"), true}};
    co_return result;
}

}  // namespace backend::local
