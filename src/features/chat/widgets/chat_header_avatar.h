#pragma once

#include <QWidget>

#include "features/chat/header_avatar_value.h"

class ChatAvatar;

// The conversation header's 36-pixel avatar: the picture the conversation's state chose
// (a group's photo, the peer's), or the glyph of the chat's kind.
class ChatHeaderAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;

    explicit ChatHeaderAvatar(QWidget* parent = nullptr);

    void setValue(const HeaderAvatarValue& value);
    [[nodiscard]] const HeaderAvatarValue& value() const { return value_; }
    [[nodiscard]] ChatAvatar* avatar() const { return avatar_; }

    [[nodiscard]] QSize sizeHint() const override { return {kDiameter, kDiameter}; }

private:
    ChatAvatar* avatar_;
    HeaderAvatarValue value_;
};
