#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cctype>
#include <functional>
#include <string>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/rules.h"
#include "base/subscription.h"
#include "testing/qt_print.h"
#include "testing/wait.h"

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

// The first answer of a live query or document; its failure is thrown.
template <typename Source>
void listenOnce(const Source& source) {
    bool answered = false;
    std::exception_ptr failure;
    base::Subscription sub = source.listen([&answered](const auto&) { answered = true; },
                                           [&](std::exception_ptr e) {
                                               failure = e;
                                               answered = true;
                                           });
    if (!testing_support::waitUntil([&answered] { return answered; }))
        throw backend::BackendError(QStringLiteral("no-answer"), QStringLiteral("no answer"));
    if (failure) std::rethrow_exception(failure);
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

// The callers of the tables with a column for each identity: a desktop waiting to pair, an
// account nobody verified, and verified members who are, to the fixtures' group, direct chat
// and meeting, outside them, in them, blocked in them, their admin and their host.
enum Role { kAnonymous, kUnverified, kOutsider, kMember, kBlocked, kAdmin, kHost, kRoleCount };

inline constexpr std::array<const char*, kRoleCount> kRoleUids{"anon", "uma", "olga", "mia",
                                                               "bert", "ada", "hal"};

// A row's answer for each role, in the order above.
using Answers = std::array<const char*, kRoleCount>;

inline QString roleUid(int role) {
    return QString::fromLatin1(kRoleUids[role]);
}

// The number the authentication service verified for a role's account.
inline QString rolePhone(int role) {
    return QStringLiteral("+9170000000%1").arg(role);
}

inline backend::local::Identity roleIdentity(Role role) {
    const bool anonymous = role == kAnonymous;
    return identity(roleUid(role), anonymous, anonymous ? QString() : rolePhone(role));
}

// A test's name made of a row's: its letters and digits, anything else as "_".
inline std::string testName(const std::string& prefix, const char* rowName) {
    std::string out = prefix;
    for (const char* p = rowName; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

// Every role, for a table's instantiation, and the test names of its rows ("<uid>_<row>").
inline auto everyRole() {
    return ::testing::Values(kAnonymous, kUnverified, kOutsider, kMember, kBlocked, kAdmin, kHost);
}

template <typename Row>
std::string roleRowName(const ::testing::TestParamInfo<std::tuple<Row, Role>>& info) {
    return testName(std::string(kRoleUids[std::get<1>(info.param)]) + '_',
                    std::get<0>(info.param).name);
}

}  // namespace hostile
