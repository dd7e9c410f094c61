/*
 * Writes a pairing request to Firestore, packs its id and code into a QR text, and on the phone's
 * side unpacks that text and calls the backend functions that describe and approve the request. On
 * the desktop startSession() comes first, followed by completeWithToken() once a token is there,
 * or by cancel(). On the phone parseQr() supplies the values for describe() and approve(). Nothing
 * here watches the request: the returned session carries the document reference for that.
 */
#include "core/devices/device_link_service.h"

#include <QStringList>
#include <QSysInfo>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/random.h"
#include "core/firestore/firestore_paths.h"

namespace {

constexpr int kCodeLength = 6;
constexpr auto kCodeLifetime = std::chrono::seconds(300);
// The backend keeps at most this much of a device name.
constexpr int kMaxDesktopName = 64;
#if defined(Q_OS_WIN)
constexpr char kFallbackDesktopName[] = "Windows PC";
#elif defined(Q_OS_MACOS)
constexpr char kFallbackDesktopName[] = "Mac";
#else
constexpr char kFallbackDesktopName[] = "Linux computer";
#endif

}  // namespace

DeviceLinkService::DeviceLinkService() : backend_(backend::Backend::instance()) {}

DeviceLinkService& DeviceLinkService::instance() {
    return base::Environment::current().get<DeviceLinkService>();
}

backend::CollectionReference DeviceLinkService::requests() const {
    return backend_.firestore().collection(QStringLiteral("linkRequests"));
}

QString DeviceLinkService::desktopName(const QString& hostName, const QString& system) {
    QStringList parts;
    // simplified() trims each part and collapses inner whitespace. A part left empty is skipped,
    // so no separator dangles: "studio" with an empty system gives just "studio".
    for (const QString& part : {hostName.simplified(), system.simplified()}) {
        if (!part.isEmpty()) parts.append(part);
    }
    const QString name = parts.isEmpty() ? QString::fromLatin1(kFallbackDesktopName)
                                         : parts.join(QStringLiteral(" · "));
    // The cut falls at the end, so the host name, which comes first, is the part that survives.
    return name.left(kMaxDesktopName);
}

QString DeviceLinkService::thisPlatform() {
    const QString product = QSysInfo::productType();
    // These two are taken from the product type because their kernels go by other names, such as
    // "darwin" on macOS.
    if (product == QLatin1String("windows") || product == QLatin1String("macos")) return product;
    // Every other system is named by its kernel: "linux" for any distribution.
    const QString kernel = QSysInfo::kernelType().toLower();
    return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
}

QString DeviceLinkService::genCode() {
    return base::randomDigits(kCodeLength);
}

QCoro::Task<DeviceLinkSession> DeviceLinkService::startSession() {
    backend::Auth& auth = backend_.auth();
    // A desktop still holding the anonymous identity of an earlier attempt keeps using it.
    if (!auth.currentUser()) co_await auth.signInAnonymously();
    // Read again after the possible sign-in, since the uid of the identity now in use goes into
    // the request.
    const std::optional<backend::AuthUser> user = auth.currentUser();
    if (!user) throw base::StateError(QStringLiteral("Not signed in"));

    const QString code = genCode();
    // The new document has its id before anything is written, and the QR text below needs that id.
    const backend::DocumentReference request = requests().doc();
    const base::DateTime now = base::Clock::instance().now();
    // The expiry is reckoned from this computer's clock, while "createdAt" is filled in by the
    // server, so the two can differ by more or less than the 300 seconds when the clocks disagree.
    const base::DateTime expiresAt = now + kCodeLifetime;
    const backend::Fields data{
        {QStringLiteral("macUid"), user->uid},
        {QStringLiteral("code"), code},
        {QStringLiteral("status"), QStringLiteral("pending")},
        {QStringLiteral("platform"), thisPlatform()},
        {QStringLiteral("deviceName"),
         desktopName(QSysInfo::machineHostName(), QSysInfo::prettyProductName())},
        {QStringLiteral("createdAt"), backend::Value::serverTimestamp()},
        {QStringLiteral("expiresAt"), expiresAt},
    };
    // The QR text is built only after the write has succeeded, so a code on the screen refers to a
    // stored request. If the write fails, the exception reaches the caller and no session exists.
    co_await request.set(data);
    // With id "abc" and code "042913" this gives "zelqo-link:abc:042913". parseQr() relies on this
    // layout, so the two must change together.
    const QString qrText = QString::fromLatin1(kQrPrefix) + request.id() + u':' + code;
    co_return DeviceLinkSession(code, qrText, request, expiresAt);
}

QCoro::Task<QString> DeviceLinkService::completeWithToken(QString token) {
    // The custom token replaces the identity under which the request was made; a failed sign-in
    // reaches the caller as an exception.
    const backend::AuthUser user = co_await backend_.auth().signInWithCustomToken(token);
    co_return user.uid;
}

QCoro::Task<> DeviceLinkService::cancel(backend::DocumentReference request) {
    try {
        co_await request.remove();
    } catch (...) {
        // The pairing screen is closing: a request left behind runs out on its own.
    }
}

std::optional<DeviceLinkService::LinkQr> DeviceLinkService::parseQr(const QString& text) {
    const QString trimmed = text.trimmed();
    const QLatin1String prefix(kQrPrefix);
    if (!trimmed.startsWith(prefix)) return std::nullopt;
    const QStringList pieces = trimmed.mid(prefix.size()).split(u':');
    // At least an id and a code are needed: "zelqo-link:abc" yields one piece and is refused.
    // Pieces after the second are ignored.
    if (pieces.size() < 2) return std::nullopt;
    LinkQr qr{pieces.at(0).trimmed(), pieces.at(1).trimmed()};
    if (qr.requestId.isEmpty() || qr.code.isEmpty()) return std::nullopt;
    // The request id becomes a path segment on the backend's side.
    if (!FirestorePaths::isValidId(qr.requestId)) return std::nullopt;
    return qr;
}

namespace {

// Shared by approve() and describe(), so both name a request in the same way. Leaving out an empty
// id lets a typed code be sent on its own.
backend::Fields linkArguments(const QString& code, const QString& requestId) {
    backend::Fields arguments;
    if (!requestId.isEmpty()) arguments.insert(QStringLiteral("requestId"), requestId);
    if (!code.isEmpty()) arguments.insert(QStringLiteral("code"), code);
    return arguments;
}

}  // namespace

QCoro::Task<> DeviceLinkService::approve(QString code, QString requestId) {
    co_await backend_.functions().call(QString::fromLatin1(kApproveFunction),
                                       linkArguments(code, requestId));
}

QCoro::Task<DeviceLinkService::WaitingDevice> DeviceLinkService::describe(QString code,
                                                                          QString requestId) {
    const backend::Fields answer = co_await backend_.functions().call(
        QString::fromLatin1(kDescribeFunction), linkArguments(code, requestId));
    WaitingDevice device;
    device.requestId = answer.value(QStringLiteral("requestId")).toString();
    device.deviceName = answer.value(QStringLiteral("deviceName")).toString();
    device.platform = answer.value(QStringLiteral("platform")).toString();
    // The member decides by this name whether to approve, so an empty one gets a general wording;
    // the id and platform are passed on even when empty.
    if (device.deviceName.isEmpty()) device.deviceName = QStringLiteral("A computer");
    co_return device;
}
