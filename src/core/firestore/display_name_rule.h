#pragma once

#include <QString>

// The one limit of a display name, wherever one is typed: at most 50 characters once
// trimmed, counted as the member sees them (an accented letter or an emoji is one). A longer
// name is refused with a word, never cut.
class DisplayNameRule final {
public:
    static constexpr int kMaxLength = 50;

    [[nodiscard]] static int lengthOf(const QString& typed);
    // The form's message for a name past the limit; empty for one within it.
    [[nodiscard]] static QString problemWith(const QString& typed);
};
