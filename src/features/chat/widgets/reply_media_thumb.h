#pragma once

#include <QRectF>
#include <QString>

#include "core/firestore/fs_message.h"

class QPainter;
class QPixmap;
struct ChatPalette;

// The thumbnail of a replied-to message: its picture for an image or a video with a web
// address, otherwise (and while the picture loads or when it fails) a pale tile with the
// glyph of its type at 55 % of the size.
class ReplyMediaThumb final {
public:
    ReplyMediaThumb() = delete;

    // Whether the type and address ask for a picture.
    [[nodiscard]] static bool wantsPicture(FsMsgType type, const QString& url);
    // `picture`: the loaded picture cropped to the box, or a null pixmap.
    static void paint(QPainter& painter, const QRectF& box, FsMsgType type, const QPixmap& picture,
                      const ChatPalette& palette);
};
