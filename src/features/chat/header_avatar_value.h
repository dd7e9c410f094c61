#pragma once

#include <QString>

// What the conversation header's avatar shows: a picture when the URL is not empty, else
// the glyph of the chat's kind.
struct HeaderAvatarValue final {
    enum class Fallback { Person, Groups, Bookmark };

    Fallback fallback = Fallback::Person;
    QString url;

    friend bool operator==(const HeaderAvatarValue&, const HeaderAvatarValue&) = default;
};
