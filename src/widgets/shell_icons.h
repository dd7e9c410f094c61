#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The icons of the shell's own views (navigation tabs, link pages), drawn as vectors on a
// 24-unit grid so that they take any colour and size.
enum class ShellIcon {
    ChatsOutline,
    Chats,
    StatusOutline,
    Status,
    CallsOutline,
    Calls,
    MeetingsOutline,
    Meetings,
    PersonOff,
    Group,
};

class ShellIcons final {
public:
    ShellIcons() = delete;
    static void paint(QPainter& painter, ShellIcon icon, const QRectF& box, const QColor& color);
};
