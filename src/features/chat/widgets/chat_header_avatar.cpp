/*
 * Wraps a ChatAvatar of fixed size and maps the fallback kind of a HeaderAvatarValue to a glyph,
 * handing the address on.
 */
#include "features/chat/widgets/chat_header_avatar.h"

#include "features/chat/widgets/chat_avatar.h"

namespace {

ui::Glyph glyphOf(HeaderAvatarValue::Fallback fallback) {
    switch (fallback) {
        case HeaderAvatarValue::Fallback::Groups:
            return ui::Glyph::Groups;
        case HeaderAvatarValue::Fallback::Bookmark:
            return ui::Glyph::Bookmark;
        case HeaderAvatarValue::Fallback::Person:
            break;
    }
    // Person ends up here, as would a value outside the listed ones.
    return ui::Glyph::Avatar;
}

}  // namespace

ChatHeaderAvatar::ChatHeaderAvatar(QWidget* parent)
    : QWidget(parent), avatar_(new ChatAvatar(kDiameter, this)) {
    setFixedSize(kDiameter, kDiameter);
    // An alpha of 56 out of 255 is about 22 percent white, so the header's colour shows through
    // the circle.
    avatar_->setColours(QColor(255, 255, 255, 56), Qt::white);
    avatar_->setIcon(ui::Glyph::Avatar);
}

void ChatHeaderAvatar::setValue(const HeaderAvatarValue& value) {
    value_ = value;
    avatar_->setIcon(glyphOf(value.fallback));
    avatar_->setUrl(value.url);
}
