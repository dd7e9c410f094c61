/*
 * Draws a finished bubble from back to front: selection band, shadow, fill, outline, then either
 * the deleted notice or the blocks of the message. `paint` is the entry; it works in row
 * coordinates and moves the painter to the layout's origin before `paintBlocks`, so the block
 * painters share content coordinates. Positions and most texts come ready from `layout_`, while
 * upload progress, ticks and the star are read from `row_`, and pictures, colours and the voice
 * player from `env`. Painting stores nothing in the bubble. The block painters leave their pen,
 * brush and font behind, so each sets what it needs before drawing.
 */
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "features/chat/voice_note/voice_note_time.h"
#include "features/chat/widgets/bubble.h"
#include "features/chat/widgets/bubble_layout.h"
#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/reply_media_thumb.h"
#include "theme/app_theme.h"
#include "ui/glyphs.h"

// Painting one laid-out bubble.

namespace {

constexpr double kRadius = 14;
constexpr double kTailRadius = 4;
constexpr double kBlockRadius = 10;

// Walks the outline clockwise from the top edge, rounding each corner with a quadratic curve whose
// control point is the sharp corner itself. The radii go clockwise too, so bottom right comes
// before bottom left. They are not limited to the size of `r`: two radii on one side must fit its
// length or the edges cross.
QPainterPath roundedPath(const QRectF& r, double tl, double tr, double br, double bl) {
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    p.lineTo(r.right(), r.bottom() - br);
    p.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    p.lineTo(r.left() + bl, r.bottom());
    p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    p.lineTo(r.left(), r.top() + tl);
    p.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    p.closeSubpath();
    return p;
}

QColor alpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// A type's icon and colour on a file card.
ui::Glyph fileIcon(FsMsgType type) {
    switch (type) {
        case FsMsgType::Dicom:
            return ui::Glyph::Medical;
        case FsMsgType::Location:
            return ui::Glyph::Pin;
        case FsMsgType::Contact:
            return ui::Glyph::Avatar;
        // Documents land here too and share their glyph with the remaining types; only
        // `fileColour` tells them apart.
        default:
            return ui::Glyph::FileLines;
    }
}

QColor fileColour(FsMsgType type, const ChatPalette& palette) {
    switch (type) {
        case FsMsgType::Doc:
            return palette.documentTint;
        case FsMsgType::Dicom:
            return palette.dicomTint;
        case FsMsgType::Location:
            return palette.locationTint;
        case FsMsgType::Contact:
            return palette.contactTint;
        default:
            // A fixed grey that does not follow the palette, unlike the tints above.
            return QColor::fromRgba(0xFF667781);
    }
}

// Draws the pixmap unscaled from the box's top left and cuts it to rounded corners, so the caller
// must ask for one of the box's size. The clip replaces the current one, and only the save and
// restore pair brings that back for later blocks.
void drawPixmapClipped(QPainter& painter, const QRectF& box, const QPixmap& pixmap, double radius) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(box.topLeft(), pixmap);
    painter.restore();
}

// A small open ring, the still form of a spinner.
void drawSpinner(QPainter& painter, const QPointF& centre, double radius, const QColor& colour) {
    painter.save();
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at twelve (90) and runs 270 degrees clockwise to nine, which leaves the upper left
    // quarter open.
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                    90 * 16, -270 * 16);
    painter.restore();
}

}  // namespace

// The outer save and restore pair undoes the swipe shift, the move to the content origin and every
// pen and brush set by the blocks, so the caller gets its painter back unchanged.
void Bubble::paint(QPainter& painter, const BubbleEnv& env, double swipeOffset) const {
    const Layout& l = *layout_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted before the swipe shift, so the band spans the full row and stays in place while the
    // bubble slides. A deleted message shows neither band nor outline, even when its row is
    // selected.
    if (row_.selected && !content_.deleted) {
        painter.fillRect(QRectF(0, 0, env.width, height_), alpha(env.palette.accent, 0.10));
    }
    painter.translate(swipeOffset, 0);
    // The tail is just the less rounded bottom corner: the right one (4 instead of 14) for own
    // messages, the left one for others.
    const double tailLeft = l.mine ? kRadius : kTailRadius;
    const double tailRight = l.mine ? kTailRadius : kRadius;
    const QPainterPath shape = roundedPath(bubble_, kRadius, kRadius, tailRight, tailLeft);
    painter.setPen(Qt::NoPen);
    // The shadow is the same shape in faint black, one unit lower. It has to come before the fill,
    // which then hides all but its lower edge.
    painter.setBrush(alpha(QColor(0, 0, 0), env.palette.dark ? 0.25 : 0.08));
    painter.drawPath(shape.translated(0, 1));
    painter.setBrush(l.fill);
    painter.drawPath(shape);
    // The outline follows the fill because a pen is centred on its path: filled afterwards, the
    // inner half of the 1.5 wide line would be lost.
    if (row_.selected && !content_.deleted) {
        painter.setPen(QPen(env.palette.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (content_.deleted) {
        const QColor grey = l.meta;
        // `deletedRect` is in row coordinates, so this branch runs without the move to the content
        // origin. The icon takes 16 and the text starts at 24, leaving a gap of 8.
        ui::Glyphs::paint(painter, ui::Glyph::Blocked,
                          QRectF(l.deletedRect.left(), l.deletedRect.center().y() - 8, 16, 16),
                          grey);
        painter.setPen(grey);
        painter.setFont(l.deletedFont);
        painter.drawText(l.deletedRect.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         l.deletedText);
    } else {
        // From here on coordinates count from the bubble's padded content, which the layout's
        // block rectangles expect.
        painter.translate(l.origin);
        paintBlocks(painter, env);
    }
    painter.restore();
}

// Draws just the blocks the row has, at places the layout has already fixed, so skipping one here
// does not move the others up.
void Bubble::paintBlocks(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    if (!l.senderText.isEmpty()) {
        painter.setPen(env.palette.dark ? QColor::fromRgba(AppTheme::kDarkPrimary)
                                        : env.palette.accent);
        painter.setFont(l.senderFont);
        painter.drawText(l.senderRect, Qt::AlignLeft | Qt::AlignVCenter, l.senderText);
    }
    if (content_.replyPreview) paintReply(painter, env);
    if (content_.location) paintLocation(painter, env);
    if (content_.attachment) paintAttachment(painter, env);
    // There is no body layout when the message has no text to show. `QTextLayout` draws with the
    // painter's pen wherever a format sets no colour of its own, hence the pen just before.
    if (l.body) {
        painter.setPen(l.text);
        l.body->draw(&painter, l.bodyOrigin);
    }
    if (!l.meetingId.isEmpty()) paintMeetingCard(painter, env);
    paintFooter(painter, env);
}

void Bubble::paintReply(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const QRectF box = l.replyRect;
    painter.setPen(Qt::NoPen);
    painter.setBrush(env.palette.paleAccent);
    painter.drawRoundedRect(box, 6, 6);
    painter.setBrush(env.palette.accent);
    painter.drawRoundedRect(QRectF(box.left(), box.top(), 3, box.height()), 1.5, 1.5);
    // The thumbnail takes 36 plus a gap of 8 from the text. In a box 240 wide the text runs from
    // 11 to 188 with a thumbnail and from 11 to 232 without.
    const double thumbW = l.replyThumb ? 36 + 8 : 0;
    const QRectF text = box.adjusted(3 + 8, 6, -8 - thumbW, -6);
    const double labelH = QFontMetricsF(l.replyLabelFont).height();
    painter.setPen(env.palette.accent);
    painter.setFont(l.replyLabelFont);
    painter.drawText(QRectF(text.left(), text.top(), text.width(), labelH),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Reply"));
    painter.setPen(QColor::fromRgba(0xFF667781));
    painter.setFont(l.replyBodyFont);
    // Shortened while painting, since the quoted text gets a single line whatever its length.
    const QString body =
        QFontMetricsF(l.replyBodyFont).elidedText(l.replyBody, Qt::ElideRight, text.width());
    painter.drawText(QRectF(text.left(), text.top() + labelH + 2, text.width(),
                            QFontMetricsF(l.replyBodyFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, body);
    if (l.replyThumb) {
        const QRectF thumb(box.right() - 8 - 36, box.center().y() - 18, 36, 36);
        // The provider is tested before it is called, because calling an empty `std::function`
        // throws. With no picture wanted or available, a null pixmap goes to
        // `ReplyMediaThumb::paint`, which also receives the type.
        const QPixmap picture =
            ReplyMediaThumb::wantsPicture(l.replyType, l.replyThumbUrl) && env.pixmap
                ? env.pixmap(l.replyThumbUrl, thumb.size().toSize())
                : QPixmap();
        ReplyMediaThumb::paint(painter, thumb, l.replyType, picture, env.palette);
    }
}

void Bubble::paintLocation(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const QRectF box = l.locationRect;
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(env.palette.accent, 0.08));
    painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
    const bool live = l.live == LiveLocationPhase::Live;
    const QColor pin = live ? env.palette.danger : env.palette.accent;
    ui::Glyphs::paint(painter, ui::Glyph::Pin, QRectF(box.left() + 10, box.top() + 12, 26, 26),
                      pin);
    ui::Glyphs::paint(painter, ui::Glyph::OpenInNew,
                      QRectF(box.right() - 10 - 18, box.top() + 14, 18, 18), l.meta);
    // The title sits between the pin and the open icon. For a box from 0 to 280, `x` is 46 and `w`
    // is 280 - 10 - 18 - 6 - 46 = 200.
    const double x = box.left() + 10 + 26 + 10;
    const double w = box.right() - 10 - 18 - 6 - x;
    double y = box.top() + 12;
    const double titleH = QFontMetricsF(l.titleFont).height();
    painter.setPen(l.text);
    painter.setFont(l.titleFont);
    painter.drawText(QRectF(x, y, w, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(l.titleFont).elidedText(l.locationTitle, Qt::ElideRight, w));
    // `y` moves down past each line drawn, so without coordinates the live row follows the title
    // directly.
    y += titleH;
    if (!l.locationCoords.isEmpty()) {
        const double h = QFontMetricsF(l.smallFont).height();
        painter.setPen(l.meta);
        painter.setFont(l.smallFont);
        painter.drawText(QRectF(x, y + 2, w, h), Qt::AlignLeft | Qt::AlignVCenter,
                         l.locationCoords);
        y += 2 + h;
    }
    // The live row is built from `y`, but the Stop label uses the rectangle from the layout.
    // Changing a height or gap above moves the pill and the remaining time, not Stop, so both
    // places must change together.
    if (live) {
        y += 8;
        const QFont pillFont = ChatFonts::font(11, QFont::Bold);
        // 14 on the left holds the dot, 10 on the right is padding. If the word measures 24, the
        // pill is 48 wide, the dot covers 6 to 12 and the text box runs from 15 to 42, which still
        // fits the word.
        const double pillW =
            14 + QFontMetricsF(pillFont).horizontalAdvance(QStringLiteral("LIVE")) + 10;
        const QRectF pill(box.left() + 10, y, pillW, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(env.palette.danger);
        painter.drawRoundedRect(pill, 10, 10);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(pill.left() + 9, pill.center().y()), 3, 3);
        painter.setPen(Qt::white);
        painter.setFont(pillFont);
        painter.drawText(pill.adjusted(15, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("LIVE"));
        // The remaining time ends 4 before Stop when there is one, otherwise 8 before the box's
        // edge, and is shortened to fit.
        const double textRight =
            l.stopLiveRect.isNull() ? box.right() - 8 : l.stopLiveRect.left() - 4;
        painter.setPen(l.meta);
        painter.setFont(l.smallFont);
        painter.drawText(
            QRectF(pill.right() + 8, y, textRight - pill.right() - 8, 20),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(l.smallFont)
                .elidedText(l.locationRemaining, Qt::ElideRight, textRight - pill.right() - 8));
        if (!l.stopLiveRect.isNull()) {
            painter.setPen(env.palette.danger);
            painter.setFont(ChatFonts::font(13, QFont::Bold));
            painter.drawText(l.stopLiveRect, Qt::AlignCenter, QStringLiteral("Stop"));
        }
    }
}

// Asks for the player's state on each paint and takes only the places of button and track from the
// layout. Without a provider, a default view is drawn.
void Bubble::paintVoiceNote(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const FsMessage& m = row_.message;
    const VoiceNoteView v = env.voiceNote ? env.voiceNote(m) : VoiceNoteView{};
    const QPointF at = l.attachmentRect.topLeft();
    const QRectF button = l.voiceButtonRect.translated(at);
    const QRectF track = l.voiceTrackRect.translated(at);
    // Loading counts as not enabled, so the button is dimmed behind its spinner as well as for a
    // note that cannot be played.
    const bool enabled = v.playable && !v.loading;
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? env.palette.accent : alpha(env.palette.accent, 0.45));
    painter.drawEllipse(button);
    if (v.loading) {
        drawSpinner(painter, button.center(), 9, Qt::white);
    } else {
        const QRectF glyph = button.adjusted(10, 10, -10, -10);
        ui::Glyphs::paint(painter, v.playing ? ui::Glyph::Pause : ui::Glyph::Play, glyph,
                          Qt::white);
    }

    const base::Millis total = VoiceNoteTime::total(v.duration);
    // The share played, held within 0 and 1 so that a position past the end cannot push the bar
    // off the track: 15 s of 60 s gives 0.25, 70 s of 60 s gives 1. The division needs
    // `VoiceNoteTime::total` to return more than zero.
    const double progress =
        std::clamp(double(v.position.count()) / double(total.count()), 0.0, 1.0);
    const QRectF line(track.left(), track.center().y() - 1.5, track.width(), 3);
    painter.setBrush(alpha(l.meta, 0.45));
    painter.drawRoundedRect(line, 1.5, 1.5);
    // Nothing is filled at the start, but the knob below is drawn regardless. On a track 200 wide,
    // 0.25 fills 50 and centres the knob there.
    if (progress > 0) {
        painter.setBrush(env.palette.accent);
        painter.drawRoundedRect(
            QRectF(line.left(), line.top(), line.width() * progress, line.height()), 1.5, 1.5);
    }
    // The knob takes the accent colour only once the note is ready, a separate flag from the one
    // that dims the button.
    painter.setBrush(v.ready ? env.palette.accent : alpha(l.meta, 0.8));
    painter.drawEllipse(QPointF(line.left() + line.width() * progress, line.center().y()), 5, 5);

    painter.setPen(l.meta);
    painter.setFont(l.smallFont);
    painter.drawText(QRectF(track.left(), track.bottom() + 2, track.width(), 16),
                     Qt::AlignLeft | Qt::AlignTop,
                     VoiceNoteTime::label(VoiceNoteTime::shown(v, m)));
}

// The layout has already chosen the kind of attachment, so this only dispatches on it. Uploads and
// voice notes have their own painters; the rest are drawn here.
void Bubble::paintAttachment(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const FsMessage& m = row_.message;
    const QRectF box = l.attachmentRect;
    const QString url = m.attachmentUrl.value_or(QString());
    switch (l.attachment) {
        case Layout::Attachment::None:
            return;
        case Layout::Attachment::Upload:
            paintUpload(painter, env);
            return;
        case Layout::Attachment::Voice:
            paintVoiceNote(painter, env);
            return;
        case Layout::Attachment::Image: {
            // The picture is asked for at the box's size, and only when the layout knew it as
            // shown. A null result falls through to the placeholder below.
            const QPixmap pixmap = l.imageState == Layout::ImageState::Shown && env.pixmap
                                       ? env.pixmap(url, box.size().toSize())
                                       : QPixmap();
            if (!pixmap.isNull()) {
                drawPixmapClipped(painter, box, pixmap, kBlockRadius);
                return;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(alpha(l.meta, 0.15));
            painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
            // Only a failed picture gets the still icon. One that is loading, or counted as shown
            // but with no pixmap at this moment, gets the spinner.
            if (l.imageState == Layout::ImageState::Failed) {
                ui::Glyphs::paint(painter, ui::Glyph::Image,
                                  QRectF(box.center().x() - 32, box.center().y() - 32, 64, 64),
                                  l.meta);
            } else {
                drawSpinner(painter, box.center(), 14, env.palette.accent);
            }
            return;
        }
        case Layout::Attachment::Video: {
            // The rounded clip stays on until the end of this case, so the black ground, the
            // thumbnail and the name strip all follow the corners. An early return in between
            // would leave it on for the body and footer.
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(box, kBlockRadius, kBlockRadius);
            painter.setClipPath(clip);
            painter.fillRect(box, Qt::black);
            const QString thumb = m.thumbnailUrl.value_or(QString());
            // A video without a thumbnail address never asks the provider and shows the film icon
            // on black.
            const QPixmap pixmap =
                !thumb.isEmpty() && env.pixmap ? env.pixmap(thumb, box.size().toSize()) : QPixmap();
            if (!pixmap.isNull()) {
                painter.drawPixmap(box.topLeft(), pixmap);
            } else {
                ui::Glyphs::paint(painter, ui::Glyph::Film,
                                  QRectF(box.center().x() - 32, box.center().y() - 32, 64, 64),
                                  QColor(255, 255, 255, 90));
            }
            // The play button goes over the thumbnail or the film icon alike, so it has to come
            // after both.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(box.center(), 28, 28);
            ui::Glyphs::paint(painter, ui::Glyph::Play,
                              QRectF(box.center().x() - 14, box.center().y() - 14, 30, 30),
                              Qt::white);
            if (!l.name.isEmpty()) {
                const QRectF strip(box.left(), box.bottom() - 24, box.width(), 24);
                painter.fillRect(strip, QColor(0, 0, 0, 110));
                painter.setPen(Qt::white);
                painter.setFont(l.nameFont);
                painter.drawText(strip.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 l.name);
            }
            painter.restore();
            return;
        }
        case Layout::Attachment::File: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(alpha(l.meta, 0.10));
            painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
            const QColor colour = fileColour(m.type, env.palette);
            const QRectF square(box.left() + 10, box.center().y() - 19, 38, 38);
            painter.setBrush(alpha(colour, 0.15));
            painter.drawRoundedRect(square, 8, 8);
            ui::Glyphs::paint(painter, fileIcon(m.type), square.adjusted(8, 8, -8, -8), colour);
            const double x = square.right() + 12;
            // Room is kept on the right for the action icon. For a box from 0 to 300, `x` is 60
            // and `w` is 300 - 12 - 24 - 6 - 60 = 198, so the text ends at 258 and the icon starts
            // at 266.
            const double w = box.right() - 12 - 24 - 6 - x;
            const double nameH = QFontMetricsF(l.titleFont).height();
            const double sizeH = l.sizeText.isEmpty() ? 0 : QFontMetricsF(l.smallFont).height();
            // Name and size are centred as one group. With heights 18 and 14 the name starts 16
            // above the middle; without a size `sizeH` is 0 and the name alone starts 9 above it.
            const double top = box.center().y() - (nameH + sizeH) / 2;
            painter.setPen(l.text);
            painter.setFont(l.titleFont);
            painter.drawText(QRectF(x, top, w, nameH), Qt::AlignLeft | Qt::AlignVCenter, l.name);
            if (!l.sizeText.isEmpty()) {
                painter.setPen(l.meta);
                painter.setFont(l.smallFont);
                painter.drawText(QRectF(x, top + nameH, w, sizeH), Qt::AlignLeft | Qt::AlignVCenter,
                                 l.sizeText);
            }
            // A PDF document shows an open icon in the accent colour; every other file shows a
            // grey download icon.
            const bool pdf = m.type == FsMsgType::Doc && BubbleRules::isPdf(m);
            ui::Glyphs::paint(painter, pdf ? ui::Glyph::OpenInNew : ui::Glyph::Download,
                              QRectF(box.right() - 12 - 22, box.center().y() - 11, 22, 22),
                              pdf ? env.palette.accent : l.meta);
            return;
        }
    }
}

// Status and progress are read from the message and not from the layout, and one colour, danger or
// accent, runs through the whole card. A failed upload swaps the progress bar for the error text.
void Bubble::paintUpload(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const FsMessage& m = row_.message;
    const QRectF box = l.attachmentRect;
    const bool failed = m.uploadStatus == FsUploadStatus::Failed;
    const QColor colour = failed ? env.palette.danger : env.palette.accent;
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(colour, 0.10));
    painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
    const QRectF square(box.left() + 10, box.top() + 10, 36, 36);
    painter.setBrush(alpha(colour, 0.16));
    painter.drawRoundedRect(square, 8, 8);
    // Failure is tested first, so it hides the type's icon.
    const ui::Glyph icon = failed                       ? ui::Glyph::Error
                           : m.type == FsMsgType::Image ? ui::Glyph::Image
                           : m.type == FsMsgType::Video ? ui::Glyph::Film
                                                        : ui::Glyph::FileLines;
    ui::Glyphs::paint(painter, icon, square.adjusted(7, 7, -7, -7), colour);
    const double x = square.right() + 10;
    // Keeps 52 free at the right for the round cancel or retry button, whether or not it is drawn.
    const double w = box.right() - 52 - x;
    const double nameH = QFontMetricsF(l.titleFont).height();
    painter.setPen(l.text);
    painter.setFont(l.titleFont);
    painter.drawText(QRectF(x, box.top() + 8, w, nameH), Qt::AlignLeft | Qt::AlignVCenter, l.name);
    const QString status =
        failed ? QStringLiteral("Upload failed")
               : QStringLiteral("Uploading… %1%").arg(BubbleRules::uploadPercent(m.uploadProgress));
    painter.setPen(colour);
    painter.setFont(l.smallFont);
    painter.drawText(QRectF(x, box.top() + 8 + nameH, w, QFontMetricsF(l.smallFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, status);
    painter.setPen(Qt::NoPen);
    // The layout leaves this rectangle empty when there is no action to offer. Otherwise it is
    // relative to the card and is moved to the card's corner first.
    if (!l.actionRect.isEmpty()) {
        const QRectF action = l.actionRect.translated(box.topLeft());
        painter.setBrush(alpha(colour, 0.16));
        painter.drawEllipse(action);
        ui::Glyphs::paint(painter, failed ? ui::Glyph::Refresh : ui::Glyph::Close,
                          action.adjusted(7, 7, -7, -7), colour);
    }
    // Below the icon square: 10 of padding, 36 for the square and a gap of 8, so 54 from the top
    // of the card.
    double y = box.top() + 10 + 36 + 8;
    if (!failed) {
        const QRectF bar(box.left() + 10, y, box.width() - 20, 4);
        painter.setBrush(alpha(colour, 0.2));
        painter.drawRoundedRect(bar, 2, 2);
        painter.setBrush(colour);
        // Progress is a fraction: 0.4 fills 80 of a bar 200 wide, and values above 1 are cut to
        // the full width. Zero or less means there is no value yet.
        if (m.uploadProgress > 0) {
            painter.drawRoundedRect(
                QRectF(bar.left(), bar.top(), bar.width() * std::min(1.0, m.uploadProgress), 4), 2,
                2);
        } else {
            // A bar without a value: a short segment.
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * 0.25, 4), 2, 2);
        }
    } else if (!l.errorText.isEmpty()) {
        painter.setPen(l.meta);
        painter.setFont(l.errorFont);
        // Starts 4 higher than the bar would and wraps over several lines. The room down to the
        // card's bottom is set by the layout, so a longer text needs a taller card there.
        painter.drawText(QRectF(box.left() + 10, y - 4, box.width() - 20, box.bottom() - y),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l.errorText);
    }
}

void Bubble::paintMeetingCard(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    const QRectF box = l.meetingRect;
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(env.palette.accent, 0.10));
    painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
    painter.setBrush(env.palette.accent);
    painter.drawEllipse(QRectF(box.left() + 10, box.center().y() - 18, 36, 36));
    ui::Glyphs::paint(painter, ui::Glyph::Videocam,
                      QRectF(box.left() + 18, box.center().y() - 10, 20, 20), Qt::white);
    // The text starts 10 after the circle, which covers 10 to 46. Both lines end 30 before the
    // right edge, just clear of the arrow that starts at 28.
    const double x = box.left() + 56;
    const double titleH = QFontMetricsF(l.meetingTitleFont).height();
    const double lineH = QFontMetricsF(l.meetingLineFont).height();
    // The two lines are centred as one group, so their middle stays level with the icon and the
    // arrow in a card of any height.
    const double top = box.center().y() - (titleH + lineH) / 2;
    painter.setPen(l.text);
    painter.setFont(l.meetingTitleFont);
    painter.drawText(QRectF(x, top, box.right() - x - 30, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Zelqo meeting"));
    painter.setPen(l.meta);
    painter.setFont(l.meetingLineFont);
    painter.drawText(QRectF(x, top + titleH, box.right() - x - 30, lineH),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tap to join"));
    ui::Glyphs::paint(painter, ui::Glyph::ArrowForward,
                      QRectF(box.right() - 28, box.center().y() - 9, 18, 18), env.palette.accent);
}

// Fills the footer from right to left, with `x` as the right end of the free space. With the right
// edge at 100, ticks cover 84 to 99 and leave `x` at 80, a star then covers 68 to 80 and leaves
// 65, and the time ends there. With neither, it ends at 100.
void Bubble::paintFooter(QPainter& painter, const BubbleEnv& env) const {
    const Layout& l = *layout_;
    QRectF box = l.footerRect;
    double x = box.right();
    if (content_.ticks) {
        const bool read = row_.tick == TickState::Read;
        const QColor colour = read ? env.palette.tickRead
                                   : (env.palette.dark ? l.meta : QColor::fromRgba(0xFF667781));
        // Only the sent state gets a single check. Every other state gets the double one, and read
        // differs from the rest by colour alone.
        ui::Glyphs::paint(painter,
                          row_.tick == TickState::Sent ? ui::Glyph::Check : ui::Glyph::DoubleCheck,
                          QRectF(x - 16, box.top() + 1, 15, 15), colour);
        x -= 17 + 3;
    }
    if (row_.starred) {
        ui::Glyphs::paint(painter, ui::Glyph::Star, QRectF(x - 12, box.top() + 2, 12, 12),
                          QColor::fromRgba(0xFFF5A623));
        x -= 12 + 3;
    }
    painter.setPen(l.meta);
    painter.setFont(l.timeFont);
    // Right aligned in what is left, so the time stays next to the star or ticks. Nothing here
    // widens the rectangle, so the layout must have counted their widths in.
    painter.drawText(QRectF(box.left(), box.top(), x - box.left(), box.height()),
                     Qt::AlignRight | Qt::AlignVCenter, l.time);
}
