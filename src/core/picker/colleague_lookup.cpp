#include "core/picker/colleague_lookup.h"

#include "backend/firestore.h"
#include "base/environment.h"
#include "core/firestore/firestore_paths.h"

ColleagueLookup& ColleagueLookup::instance() {
    base::Environment& env = base::Environment::current();
    if (ColleagueLookup* provided = env.find<ColleagueLookup>()) return *provided;
    return env.get<DirectColleagueLookup>();
}

QCoro::Task<QList<FsUser>> DirectColleagueLookup::fetchByPhones(QStringList phones) {
    QList<FsUser> out;
    if (phones.isEmpty()) co_return out;
    backend::Array values;
    for (const QString& p : phones) values.append(p);
    const backend::QuerySnapshot snap =
        co_await FirestorePaths::users().whereIn(QStringLiteral("phoneE164"), values).get();
    for (const backend::DocumentSnapshot& doc : snap.docs()) out.append(FsUser::fromDoc(doc));
    co_return out;
}

QCoro::Task<std::optional<FsUser>> DirectColleagueLookup::fetchByPhoneE164(QString phone) {
    const QString number = phone.trimmed();
    const backend::QuerySnapshot snap = co_await FirestorePaths::users()
                                            .whereEqualTo(QStringLiteral("phoneE164"), number)
                                            .limit(1)
                                            .get();
    if (snap.docs().isEmpty()) co_return std::nullopt;
    co_return FsUser::fromDoc(snap.docs().first());
}

QCoro::Task<std::optional<FsUser>> DirectColleagueLookup::fetchByUsername(QString username) {
    QString name = username.trimmed();
    if (name.startsWith(u'@')) name.remove(0, 1);
    name = name.toLower();
    // A name that cannot stand as a document id names nobody.
    if (name.isEmpty() || !FirestorePaths::isValidId(name)) co_return std::nullopt;
    const backend::DocumentSnapshot owner = co_await FirestorePaths::username(name).get();
    const std::optional<QString> uid = owner.get(QStringLiteral("uid")).asString();
    if (!uid || uid->isEmpty() || !FirestorePaths::isValidId(*uid)) co_return std::nullopt;
    const backend::DocumentSnapshot user = co_await FirestorePaths::user(*uid).get();
    if (!user.exists()) co_return std::nullopt;
    co_return FsUser::fromDoc(user);
}
