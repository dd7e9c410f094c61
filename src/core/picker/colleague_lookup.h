#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/firestore/fs_user.h"

namespace backend {
class Backend;
}

// The look-ups of colleagues' profiles that the colleague picker makes. The one place that
// decides where they come from: the environment's instance when a test or the users
// repository provides one, else DirectColleagueLookup.
class ColleagueLookup {
public:
    // At most this many numbers go into one "in" query.
    static constexpr int kMaxPhonesPerQuery = 30;

    virtual ~ColleagueLookup() = default;

    [[nodiscard]] static ColleagueLookup& instance();

    // The profiles whose "phoneE164" is one of `phones` (at most 30), in one query.
    [[nodiscard]] virtual QCoro::Task<QList<FsUser>> fetchByPhones(QStringList phones) = 0;
    // The profile with exactly this number (trimmed), or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<FsUser>> fetchByPhoneE164(QString phone) = 0;
    // The owner of the username (trimmed, one leading "@" dropped, lower-cased), or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<FsUser>> fetchByUsername(QString username) = 0;
};

// The phone book's numbers in "in" queries on "users"; one person by number or username
// through UsersRepo.
class DirectColleagueLookup final : public ColleagueLookup {
public:
    QCoro::Task<QList<FsUser>> fetchByPhones(QStringList phones) override;
    QCoro::Task<std::optional<FsUser>> fetchByPhoneE164(QString phone) override;
    QCoro::Task<std::optional<FsUser>> fetchByUsername(QString username) override;
};
