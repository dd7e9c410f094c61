/*
 * Decides whether a replied message's thumbnail needs a picture and paints either that picture or
 * a tile with the type's glyph. It keeps no state: the caller asks wantsPicture(), loads the image
 * itself and passes the result, null until there is one, to paint().
 */
#include "features/chat/widgets/reply_media_thumb.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "theme/chat_palette.h"
#include "ui/glyphs.h"

namespace {

ui::Glyph glyphFor(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
            return ui::Glyph::Image;
        case FsMsgType::Video:
            return ui::Glyph::Videocam;
        case FsMsgType::Audio:
            return ui::Glyph::Mic;
        case FsMsgType::Doc:
            return ui::Glyph::FileLines;
        case FsMsgType::Dicom:
            return ui::Glyph::MedicalInfo;
        case FsMsgType::Location:
            return ui::Glyph::Location;
        case FsMsgType::Contact:
            return ui::Glyph::Avatar;
        // Text and types without a glyph of their own share the chat bubble.
        default:
            return ui::Glyph::ChatBubble;
    }
}

}  // namespace

bool ReplyMediaThumb::wantsPicture(FsMsgType type, const QString& url) {
    return (type == FsMsgType::Image || type == FsMsgType::Video) &&
           url.startsWith(QLatin1String("http"));
}

void ReplyMediaThumb::paint(QPainter& painter, const QRectF& box, FsMsgType type,
                            const QPixmap& picture, const ChatPalette& palette) {
    // Pairs with a restore on both ways out, so the clip and brush do not leak into the caller's
    // painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        painter.setClipPath(clip);
        // Drawn unscaled from the corner, so a picture smaller than the box would leave a gap.
        painter.drawPixmap(box.topLeft(), picture);
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.paleAccent);
    painter.drawRoundedRect(box, 6, 6);
    // A 40-pixel box gives a 22-pixel glyph, 9 pixels in from each side.
    const double side = box.width() * 0.55;
    ui::Glyphs::paint(painter, glyphFor(type),
                      QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                      palette.accent);
    painter.restore();
}
