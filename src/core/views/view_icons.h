#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The line icons of the shared views that the UI toolkit does not draw, as vectors on a
// 24-unit grid so that they stay sharp at any size and take any colour.
class ViewIcons final {
public:
    enum class Name { Fingerprint, CloudOff, Phone, AtSign, CheckCircle, EmptyCircle, Chevron };

    static void paint(QPainter& painter, Name name, const QRectF& box, const QColor& color);
};
