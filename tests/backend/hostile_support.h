#pragma once

#include <QString>
#include <functional>

#include "backend/errors.h"
#include "backend/local/rules.h"

// What the hostile-member tables share: who a row acts as, and how its answer is read.
namespace hostile {

// The code an action was refused with, or "ok".
inline QString outcomeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const backend::BackendError& e) {
        return e.code();
    }
    return QStringLiteral("ok");
}

// A caller as its own sign-in presents it to the stand-in: a uid, and what the authentication
// service verified of it.
inline backend::local::Identity identity(const QString& uid, bool anonymous,
                                         const QString& phone = {}, const QString& email = {}) {
    backend::local::Identity who;
    who.uid = uid;
    who.anonymous = anonymous;
    who.phone = phone;
    who.email = email;
    return who;
}

}  // namespace hostile
