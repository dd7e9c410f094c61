#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The line icons of the home screen, its tabs and the documents page, drawn as vectors on a
// 24-unit grid so that they take any colour and size. The tab icons themselves are the
// shell's (ShellIcons).
enum class HomeIcon {
    Megaphone,
    Search,
    MoreVert,
    Folder,
    GroupAdd,
    VideoCall,
    StarOutline,
    Devices,
    Settings,
    PersonOutline,
    Person,
    Bookmark,
    Groups,
    MutedBell,
    Cleaning,
    Exit,
    Delete,
    Block,
    CallMissed,
    CallMade,
    CallReceived,
    Phone,
    Videocam,
    Camera,
    Pencil,
    Plus,
    Chat,
    AddCall,
    Event,
    EventBusy,
    Presenter,
    Share,
    Sweep,
    Forum,
    Chevron,
    Calendar,
    Image,
    Movie,
    Description,
    Medical,
    AudioTrack,
    LocationPin,
    File,
    Apps,
    OpenInNew,
    Close,
    Back,
    Error,
    VideoLibrary,
};

class HomeIcons final {
public:
    HomeIcons() = delete;
    static void paint(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& color);
    [[nodiscard]] static QIcon icon(HomeIcon icon, const QColor& color, int size = 24);
};
