#include "features/chat/widgets/reply_media_thumb.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "features/chat/widgets/chat_icons.h"
#include "features/chat/widgets/chat_palette.h"

namespace {

ChatIcon glyphFor(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image: return ChatIcon::Image;
        case FsMsgType::Video: return ChatIcon::Videocam;
        case FsMsgType::Audio: return ChatIcon::Mic;
        case FsMsgType::Doc: return ChatIcon::File;
        case FsMsgType::Dicom: return ChatIcon::MedicalInfo;
        case FsMsgType::Location: return ChatIcon::Location;
        case FsMsgType::Contact: return ChatIcon::Person;
        default: return ChatIcon::ChatBubble;
    }
}

}  // namespace

bool ReplyMediaThumb::wantsPicture(FsMsgType type, const QString& url) {
    return (type == FsMsgType::Image || type == FsMsgType::Video) && url.startsWith(QLatin1String("http"));
}

void ReplyMediaThumb::paint(QPainter& painter, const QRectF& box, FsMsgType type, const QPixmap& picture,
                            const ChatPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        painter.setClipPath(clip);
        painter.drawPixmap(box.topLeft(), picture);
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.paleAccent);
    painter.drawRoundedRect(box, 6, 6);
    const double side = box.width() * 0.55;
    ChatIcons::paint(painter, glyphFor(type),
                     QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), palette.accent);
    painter.restore();
}
