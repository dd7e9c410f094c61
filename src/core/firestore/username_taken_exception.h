#pragma once

#include <QString>

#include "base/errors.h"

// A profile save asked for a username that another account holds.
class UsernameTakenException final : public base::Error {
public:
    explicit UsernameTakenException(QString username)
        : base::Error(QStringLiteral("Username \"") + username +
                      QStringLiteral("\" is already taken")),
          username_(std::move(username)) {}

    [[nodiscard]] const QString& username() const { return username_; }

private:
    QString username_;
};
