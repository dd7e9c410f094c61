#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

// What the navigation bar's "You" item shows of the signed-in user.
struct NavUser final {
    QString displayName;
    QString username;
    QString avatarUrl;

    friend bool operator==(const NavUser&, const NavUser&) = default;
};

// Where the "You" item reads the signed-in user's record: the users repository, unless a
// test provides its own through the environment.
class NavUserSource {
public:
    virtual ~NavUserSource() = default;

    [[nodiscard]] static NavUserSource& instance();

    // The signed-in user's record; none when signed out or without a record.
    [[nodiscard]] virtual QCoro::Task<std::optional<NavUser>> currentUser() = 0;

    // The letter of the avatar without a photo: the display name's first character, else the
    // username's, upper-cased; "?" without a record or with both empty.
    [[nodiscard]] static QString monogram(const std::optional<NavUser>& user);
};
