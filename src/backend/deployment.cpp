/*
 * Turns a JSON text into the settings object the program reads, in one pass through a private
 * constructor that the default constructor, fromFile and fromJson share. Absent or mistyped plain
 * entries become empty strings or a default, while an unreadable file, a root that is no object,
 * an incomplete test account or a room key of the wrong length throws base::ArgumentError. The
 * home folder is filled in only when the local folder is asked for, so a path given to the setter
 * is resolved too.
 */
#include "backend/deployment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "base/environment.h"
#include "base/errors.h"

namespace backend {
namespace {

constexpr char kResource[] = ":/deployment.json";

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw base::ArgumentError(
            QStringLiteral("Cannot read the deployment settings %1").arg(path));
    return f.readAll();
}

}  // namespace

Deployment::Deployment()
    : Deployment(readFile(QString::fromLatin1(kResource)), QString::fromLatin1(kResource)) {}

// `origin` only names the source in error messages: the resource path, a file path or "(text)".
Deployment::Deployment(const QByteArray& json, const QString& origin) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Malformed text gives a null document, so this one test catches both a parse failure and
    // valid JSON whose root is an array.
    if (!doc.isObject()) {
        throw base::ArgumentError(QStringLiteral("Deployment settings %1 are not a JSON object: %2")
                                      .arg(origin, error.errorString()));
    }
    const QJsonObject root = doc.object();
    // A missing "backend" reads as an empty object, which leaves each option below an empty string
    // instead of failing.
    const QJsonObject b = root.value(QLatin1String("backend")).toObject();
    options_.apiKey = b.value(QLatin1String("apiKey")).toString();
    options_.appId = b.value(QLatin1String("appId")).toString();
    options_.messagingSenderId = b.value(QLatin1String("messagingSenderId")).toString();
    options_.projectId = b.value(QLatin1String("projectId")).toString();
    options_.authDomain = b.value(QLatin1String("authDomain")).toString();
    options_.storageBucket = b.value(QLatin1String("storageBucket")).toString();
    options_.measurementId = b.value(QLatin1String("measurementId")).toString();
    // The default stands in only when the entry is missing or not a string; an empty string in the
    // settings is kept.
    functionsRegion_ =
        root.value(QLatin1String("functionsRegion")).toString(QStringLiteral("asia-south1"));
    webClientHost_ = root.value(QLatin1String("webClientHost")).toString();
    const QJsonObject specialty = root.value(QLatin1String("specialty")).toObject();
    specialtyName_ = specialty.value(QLatin1String("name")).toString();
    specialistsName_ = specialty.value(QLatin1String("specialists")).toString();
    contactEmail_ = root.value(QLatin1String("contactEmail")).toString();
    installPageUrl_ = root.value(QLatin1String("installPageUrl")).toString();
    supportPhone_ =
        root.value(QLatin1String("support")).toObject().value(QLatin1String("phone")).toString();
    videoThumbnailHost_ = root.value(QLatin1String("videoThumbnailHost")).toString();
    mapServiceUrl_ = root.value(QLatin1String("mapServiceUrl")).toString();
    for (const QJsonValue& v : root.value(QLatin1String("testAccounts")).toArray()) {
        const QJsonObject o = v.toObject();
        TestAccount a;
        a.label = o.value(QLatin1String("label")).toString();
        a.isoCode = o.value(QLatin1String("isoCode")).toString();
        a.dialCode = o.value(QLatin1String("dialCode")).toString();
        a.number = o.value(QLatin1String("number")).toString();
        a.code = o.value(QLatin1String("code")).toString();
        // The length has to be tested as well, since all_of holds for an empty code: "12345" fails
        // on its length, "12a456" on its letter.
        const bool sixDigits =
            a.code.size() == 6 &&
            std::all_of(a.code.begin(), a.code.end(), [](QChar c) { return c.isDigit(); });
        // One bad account rejects the whole settings. The label and isoCode may stay empty, as the
        // lookup by number needs neither.
        if (a.dialCode.isEmpty() || a.number.isEmpty() || !sixDigits) {
            throw base::ArgumentError(QStringLiteral("Deployment settings %1: a test account needs "
                                                     "a dial code, a number and a six-digit code")
                                          .arg(origin));
        }
        testAccounts_.append(a);
    }
    localBackendFolder_ = root.value(QLatin1String("localBackend"))
                              .toObject()
                              .value(QLatin1String("folder"))
                              .toString(QStringLiteral("~/.zelqo-local-backend"));
    const QString roomKey = root.value(QLatin1String("rooms"))
                                .toObject()
                                .value(QLatin1String("identityKey"))
                                .toString();
    // Decoding skips characters outside the base64 alphabet without reporting them, so the decoded
    // length is what shows a damaged key. An absent key passes and leaves the field empty.
    roomIdentityKey_ = QByteArray::fromBase64(roomKey.toLatin1());
    if (!roomKey.isEmpty() && roomIdentityKey_.size() != 32) {
        throw base::ArgumentError(
            QStringLiteral("Deployment settings %1: rooms.identityKey is not a base64 Ed25519 "
                           "public key")
                .arg(origin));
    }
}

Deployment Deployment::fromJson(const QByteArray& json) {
    return Deployment(json, QStringLiteral("(text)"));
}

Deployment Deployment::fromFile(const QString& path) {
    return Deployment(readFile(path), path);
}

const Deployment& Deployment::instance() {
    return base::Environment::current().get<Deployment>();
}

// The first match in list order wins. With dialCode "91" and number "5550100" only "+915550100"
// matches; the same number without the "+" or with spaces does not.
std::optional<TestAccount> Deployment::testAccountFor(const QString& e164) const {
    for (const TestAccount& a : testAccounts_) {
        if (a.e164() == e164) return a;
    }
    return std::nullopt;
}

QString Deployment::localBackendFolder() const {
    QString folder = localBackendFolder_;
    if (folder == QLatin1String("~")) return QDir::homePath();
    // mid(1) drops the "~" and keeps the slash, so "~/data" becomes the home path followed by
    // "/data". A form such as "~name/data" is not expanded.
    if (folder.startsWith(QLatin1String("~/"))) folder = QDir::homePath() + folder.mid(1);
    return QDir::cleanPath(folder);
}

}  // namespace backend
