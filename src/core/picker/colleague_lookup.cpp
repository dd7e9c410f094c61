/*
 * Answers a batch of numbers with one query on the users collection and hands single look-ups to
 * UsersRepo; instance() settles at each call which implementation serves.
 */
#include "core/picker/colleague_lookup.h"

#include "backend/firestore.h"
#include "base/environment.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/record_list.h"
#include "core/firestore/users_repo.h"

ColleagueLookup& ColleagueLookup::instance() {
    base::Environment& env = base::Environment::current();
    // ColleagueLookup is abstract and cannot be built on demand, so it is only looked for; the
    // fallback names the concrete class.
    if (ColleagueLookup* provided = env.find<ColleagueLookup>()) return *provided;
    return env.get<DirectColleagueLookup>();
}

// The list is not cut here: the caller keeps it within kMaxPhonesPerQuery, as
// ContactPickerModel::queryCandidates does.
QCoro::Task<QList<FsUser>> DirectColleagueLookup::fetchByPhones(QStringList phones) {
    QList<FsUser> out;
    // An "in" filter needs at least one value, so no query is made.
    if (phones.isEmpty()) co_return out;
    backend::Array values;
    for (const QString& p : phones) values.append(p);
    const backend::QuerySnapshot snap = co_await FirestorePaths::current()
                                            .users()
                                            .whereIn(QStringLiteral("phoneE164"), values)
                                            .get();
    out = record_list::decodeEach(snap.docs(), FsUser::fromDoc);
    co_return out;
}

// One person at a time goes through the users repository, which shares its cache of
// profiles with the rest of the program.
QCoro::Task<std::optional<FsUser>> DirectColleagueLookup::fetchByPhoneE164(QString phone) {
    co_return co_await UsersRepo::instance().fetchByPhoneE164(phone);
}

QCoro::Task<std::optional<FsUser>> DirectColleagueLookup::fetchByUsername(QString username) {
    co_return co_await UsersRepo::instance().fetchByUsername(username);
}
