/*
 * Derives the drawer's profile texts and the avatar letter from a user record, falling back step
 * by step when fields are empty.
 */
#include "features/home/home_texts.h"

QString HomeTexts::drawerTitle(const std::optional<FsUser>& me) {
    if (!me) return QStringLiteral("Profile");
    if (!me->displayName.isEmpty()) return me->displayName;
    if (!me->phoneE164.isEmpty()) return me->phoneE164;
    return QStringLiteral("@") + me->username;
}

QString HomeTexts::drawerSubtitle(const std::optional<FsUser>& me) {
    if (!me || me->username.isEmpty()) return {};
    return QStringLiteral("@") + me->username;
}

QString HomeTexts::avatarLetter(const QString& title) {
    if (title.isEmpty()) return QStringLiteral("?");
    // A surrogate pair is one character in two units; taking one unit would split it.
    const int length = title.at(0).isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(length).toUpper();
}
