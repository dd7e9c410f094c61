#pragma once

#include <QString>
#include <optional>

#include "core/firestore/fs_user.h"

// Texts of the home frame that follow rules: the drawer's profile tile.
class HomeTexts final {
public:
    HomeTexts() = delete;

    // The display name; else the phone number; else "@" and the username; "Profile" without
    // a record.
    [[nodiscard]] static QString drawerTitle(const std::optional<FsUser>& me);
    // "@" and the username; empty without one.
    [[nodiscard]] static QString drawerSubtitle(const std::optional<FsUser>& me);
    // The first letter of the title, upper-cased; "?" for an empty title.
    [[nodiscard]] static QString avatarLetter(const QString& title);
};
