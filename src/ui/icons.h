#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace ui {

// The few line icons the toolkit's own widgets need, drawn as vectors so that they stay
// sharp at any scale and take any colour of the palette.
class Icons final {
public:
    enum class Name {
        Back,
        Close,
        Search,
        Clock,
        Check,
        ChevronDown,
        ChevronRight,
        Image,
        BrokenImage,
        ZoomIn,
        ZoomOut,
        Fit,
    };

    // Paints `name` into `box` (drawn on a 24-unit grid scaled to the box).
    static void paint(QPainter& painter, Name name, const QRectF& box, const QColor& color);
    [[nodiscard]] static QIcon icon(Name name, const QColor& color, int size = 24);
};

}  // namespace ui
