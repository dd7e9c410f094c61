#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The conversation's line icons, drawn as vectors on a 24-unit grid so that they take any
// colour and size. A few are filled shapes (send, play, star, pin).
enum class ChatIcon {
    Send,
    Attach,
    Emoji,
    Mic,
    Reply,
    Check,
    DoubleCheck,
    File,
    Film,
    Play,
    Image,
    Error,
    Refresh,
    Close,
    Pin,
    Person,
    PersonAdd,
    Medical,
    MedicalInfo,
    Star,
    Blocked,
    Videocam,
    Phone,
    More,
    Bookmark,
    Groups,
    Download,
    OpenInNew,
    ChatBubble,
    ArrowForward,
    Back,
    Location,
    Share,
    Link,
    AudioTrack,
    Warning,
    Pause,
};

class ChatIcons final {
public:
    ChatIcons() = delete;
    static void paint(QPainter& painter, ChatIcon icon, const QRectF& box, const QColor& color);
    [[nodiscard]] static QIcon icon(ChatIcon icon, const QColor& color, int size = 24);
};
