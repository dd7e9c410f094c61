#pragma once

#include <QString>

// The one rule for a username, wherever one is typed, checked or reserved: after trimming
// and lower-casing, 3 to 24 of the characters a-z, 0-9 and "_".
class UsernameRule final {
public:
    static constexpr int kMinLength = 3;
    static constexpr int kMaxLength = 24;

    // The name as it is stored: trimmed and lower case.
    [[nodiscard]] static QString normalized(const QString& typed);
    [[nodiscard]] static bool isValid(const QString& typed);
    // The form's message for a name that breaks the rule; empty for a good one.
    [[nodiscard]] static QString problemWith(const QString& typed);
};
