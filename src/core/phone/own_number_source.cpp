/*
 * Reads the signed-in account's uid and a user's stored number straight from the backend, as one
 * shared instance per Environment.
 */
#include "core/phone/own_number_source.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/environment.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/field_reader.h"

OwnNumberSource::OwnNumberSource() : backend_(backend::Backend::instance()) {}

OwnNumberSource& OwnNumberSource::instance() {
    return base::Environment::current().get<OwnNumberSource>();
}

std::optional<QString> OwnNumberSource::currentUid() const {
    // The leading "::" reaches the free function; without it the name would find this member,
    // which takes no argument.
    return ::currentUid(backend_);
}

QCoro::Task<QString> OwnNumberSource::phoneE164(QString uid) {
    const backend::DocumentSnapshot snap =
        co_await backend_.firestore().collection(QStringLiteral("users")).doc(uid).get();
    if (!snap.exists()) co_return QString();
    co_return FieldReader(snap.data(), snap.path()).string(QStringLiteral("phoneE164"));
}
