/*
 * Measures one message row and fixes where its parts go, so that a hit test only has to look
 * positions up. The constructor classifies the message, picks the colours of its side and stacks
 * the blocks it has from top to bottom. While stacking, positions count from the content's top
 * left corner. Once the final width is known, the hit areas are moved to the row's coordinates,
 * while the layout keeps its rectangles and the origin apart. Afterwards fits tells whether the
 * finished bubble still matches a row.
 */
#include "features/chat/widgets/bubble.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "features/chat/message_text.h"
#include "features/chat/widgets/bubble_layout.h"
#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/reply_media_thumb.h"
#include "ui/plain_text.h"

// Laying out one bubble; painting is in bubble_painter.cpp.

namespace {

constexpr double kPadH = 10;
constexpr double kPadTop = 6;
constexpr double kPadBottom = 6;
constexpr double kGap = 6;
constexpr double kBodyPx = 16.5;
constexpr double kLineHeight = 1.3;
constexpr double kFooterH = 16;
constexpr double kFooterGap = 8;
constexpr double kImageMaxH = 280;
constexpr double kImageMinH = 80;
constexpr double kImageMaxW = 300;
constexpr double kLoadingBox = 200;
constexpr double kStopWidth = 52;
constexpr double kVoiceWidth = 240;
constexpr double kVoiceHeight = 46;
constexpr double kVoiceButton = 38;

double textWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// The text goes through shownText before it is measured, so that the cut is made on the form that
// is shown.
QString elide(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).elidedText(ui::shownText(text), Qt::ElideRight, width);
}

// The heavier weights change glyph widths, so these formats have to be set before the lines are
// broken.
QTextCharFormat formatFor(TextSpan::Kind kind, const ChatPalette& palette) {
    QTextCharFormat f;
    switch (kind) {
        case TextSpan::Kind::Mention:
            f.setForeground(palette.accent);
            f.setFontWeight(QFont::DemiBold);
            break;
        case TextSpan::Kind::Link:
            f.setForeground(palette.link);
            f.setFontWeight(QFont::Medium);
            f.setFontUnderline(true);
            break;
        case TextSpan::Kind::Highlight:
            f.setFontWeight(QFont::Bold);
            f.setBackground(palette.searchHit);
            break;
        case TextSpan::Kind::Plain:
            break;
    }
    return f;
}

}  // namespace

Bubble::Bubble(const MessageRow& row, const BubbleEnv& env)
    : row_(row),
      content_(BubbleRules::classify(row.message, row.mine)),
      layout_(std::make_unique<Layout>()) {
    layout_->mine = row.mine;
    layout_->fill = row.mine ? env.palette.bubbleMine : env.palette.bubbleOther;
    layout_->text = row.mine ? env.palette.textMine : env.palette.textOther;
    layout_->meta = row.mine ? env.palette.metaMine : env.palette.metaOther;
    if (content_.deleted) {
        layoutDeleted(env);
    } else {
        layoutMessage(env);
    }
}

// Lets a bubble stay when only the search highlight changed and the text still splits into the
// same spans, as when neither the old nor the new search occurs in it. Only the row is compared:
// width, palette, clock and picture sizes come from the environment and are not looked at here.
bool Bubble::fits(const MessageRow& row) const {
    if (row.highlight == row_.highlight) return row == row_;
    MessageRow same = row;
    same.highlight = row_.highlight;
    if (!(same == row_)) return false;
    return MessageText::spans(layout_->shownBody, row.highlight) == layout_->bodySpans;
}

// Defined here, where Layout is a complete type, as deleting it through its pointer requires. A
// moved-from bubble has no layout left, so it may only be destroyed or assigned to.
Bubble::~Bubble() = default;
Bubble::Bubble(Bubble&&) noexcept = default;
Bubble& Bubble::operator=(Bubble&&) noexcept = default;

// Adds no hit areas and makes no body, so a tap on a deleted message finds nothing.
void Bubble::layoutDeleted(const BubbleEnv& env) {
    Layout& l = *layout_;
    l.deletedFont = ChatFonts::font(14.5, QFont::Normal, true);
    l.deletedText = QStringLiteral("This message was deleted");
    const double w = 18 + 6 + textWidth(l.deletedFont, l.deletedText);
    const double h = QFontMetricsF(l.deletedFont).height();
    const double bw = w + 2 * kPadH;
    const double bh = h + kPadTop + kPadBottom + 2;
    const double x = row_.mine ? env.width - kSideMargin - bw : kSideMargin;
    bubble_ = QRectF(x, kRowGap, bw, bh);
    // Already in the row's coordinates, unlike the rectangles of layoutMessage, which count from
    // the origin.
    l.deletedRect = QRectF(x + kPadH, kRowGap + kPadTop + 1, w, h);
    height_ = int(std::ceil(bh + 2 * kRowGap));
}

void Bubble::layoutMessage(const BubbleEnv& env) {
    Layout& l = *layout_;
    const FsMessage& m = row_.message;
    // A share of the row up to a fixed limit, but at least 120 px, so that the content keeps 100
    // px even in a very narrow row.
    const double maxBubble =
        std::max(120.0, std::min(env.width * kMaxWidthShare, double(kMaxWidth)));
    const double contentMax = maxBubble - 2 * kPadH;
    double y = 0;
    // The widest block so far. The bubble shrinks to it in the end instead of filling contentMax.
    double natural = 0;
    // Leaves a gap after the last block too; the footer takes that surplus back.
    auto advance = [&](double h) { y += h + kGap; };

    // Sender label.
    if (row_.senderLabel) {
        l.senderFont = ChatFonts::font(13.5, QFont::Bold);
        l.senderText = elide(l.senderFont, *row_.senderLabel, contentMax);
        const double h = QFontMetricsF(l.senderFont).height();
        l.senderRect = QRectF(0, y, textWidth(l.senderFont, l.senderText), h);
        natural = std::max(natural, l.senderRect.width());
        // The next block comes 2 px closer than usual, 4 px below the name.
        advance(h - 2);
    }

    // The replied message.
    if (content_.replyPreview) {
        l.replyLabelFont = ChatFonts::font(12, QFont::DemiBold);
        l.replyBodyFont = ChatFonts::font(12.5);
        // A reply that carries no type counts as text and gets no thumbnail.
        l.replyThumb = m.replyToType && *m.replyToType != FsMsgType::Text &&
                       *m.replyToType != FsMsgType::System;
        l.replyType = m.replyToType.value_or(FsMsgType::Text);
        l.replyThumbUrl = m.replyToAttachmentUrl.value_or(QString());
        const double thumbW = l.replyThumb ? 36 + 8 : 0;
        const double textW =
            std::max(textWidth(l.replyLabelFont, QStringLiteral("Reply")),
                     textWidth(l.replyBodyFont, m.replyToBody.value_or(QString())));
        // At least 160 px unless contentMax is less. This is a lower bound: the final content
        // width replaces it once it is known, so the box spans the bubble.
        const double w = std::min(contentMax, std::max(160.0, 3 + 8 + textW + 8 + thumbW));
        const double textH =
            QFontMetricsF(l.replyLabelFont).height() + 2 + QFontMetricsF(l.replyBodyFont).height();
        const double h = std::max(textH + 12, l.replyThumb ? 36.0 + 10 : 0.0);
        l.replyRect = QRectF(0, y, w, h);
        l.replyBody = ui::shownText(m.replyToBody.value_or(QString()));
        natural = std::max(natural, w);
        if (l.replyThumb && ReplyMediaThumb::wantsPicture(l.replyType, l.replyThumbUrl)) {
            imageUrls_.append(l.replyThumbUrl);
        }
        advance(h);
    }

    // A location.
    if (content_.location) {
        l.titleFont = ChatFonts::font(15, QFont::DemiBold);
        l.smallFont = ChatFonts::font(12.5);
        // The phase depends on env.now, so the title and the time left hold for the moment of this
        // layout.
        l.live = BubbleRules::livePhase(m, env.now);
        l.locationTitle = l.live == LiveLocationPhase::Live ? QStringLiteral("Live location")
                          : l.live == LiveLocationPhase::Ended
                              ? QStringLiteral("Live location ended")
                              : QStringLiteral("Location");
        l.locationCoords = BubbleRules::coordinates(m);
        l.locationRemaining =
            l.live == LiveLocationPhase::Live ? BubbleRules::liveRemaining(m, env.now) : QString();
        // The sender's Stop needs room beside the time left.
        const bool stoppable = l.live == LiveLocationPhase::Live && row_.mine;
        const double w = std::min(contentMax, stoppable ? 300.0 : 260.0);
        double h = 12 + QFontMetricsF(l.titleFont).height();
        if (!l.locationCoords.isEmpty()) h += 2 + QFontMetricsF(l.smallFont).height();
        if (l.live == LiveLocationPhase::Live) h += 8 + 20;
        h += 12;
        l.locationRect = QRectF(0, y, w, h);
        // The sender's Stop sits inside the block, so it is tried first.
        if (stoppable) {
            // 24 px high around the 20 px row of the time left, so it stands out by 2 px above and
            // below. In a block 300 px wide it runs from x = 238 to 290.
            l.stopLiveRect = QRectF(w - 10 - kStopWidth, y + h - 12 - 20 - 2, kStopWidth, 24);
            hits_.append({BubbleHit::Kind::StopLiveLocation, l.stopLiveRect, {}});
        }
        hits_.append({BubbleHit::Kind::Location, l.locationRect, {}});
        natural = std::max(natural, w);
        advance(h);
    }

    // The attachment, or its upload.
    if (content_.attachment) {
        l.titleFont = ChatFonts::font(15, QFont::DemiBold);
        l.smallFont = ChatFonts::font(12.5);
        const QString url = m.attachmentUrl.value_or(QString());
        double w = 0;
        double h = 0;
        // Tested before the type, so that a voice note or picture still on its way gets the upload
        // block and not a player or an image.
        if (content_.uploading) {
            l.attachment = Layout::Attachment::Upload;
            const bool failed = m.uploadStatus == FsUploadStatus::Failed;
            w = std::min(contentMax, 270.0);
            h = 10 + 36 + 10;
            if (!failed) h += 4 + 8;
            if (failed && m.uploadError && !m.uploadError->isEmpty()) {
                l.errorFont = ChatFonts::font(11);
                // The message has two lines to fill, so it is cut at twice the width of one: 500
                // px for a block 270 px wide.
                l.errorText = QFontMetricsF(l.errorFont)
                                  .elidedText(*m.uploadError, Qt::ElideRight, 2 * (w - 20));
                h += QFontMetricsF(l.errorFont).lineSpacing() * 2 + 4;
            }
            // Only the sender holds the upload: a recipient's ✕ could stop nothing.
            if (row_.mine) {
                // Counts from the top of the block, not of the content as stopLiveRect does, so
                // the hit area has to add y.
                l.actionRect = QRectF(w - 10 - 32, 12, 32, 32);
                hits_.append({failed ? BubbleHit::Kind::RetryUpload : BubbleHit::Kind::CancelUpload,
                              l.actionRect.translated(0, y),
                              {}});
            }
        } else if (m.type == FsMsgType::Audio) {
            l.attachment = Layout::Attachment::Voice;
            w = std::min(contentMax, kVoiceWidth);
            h = kVoiceHeight;
            // Also relative to the block. At the full 240 px the button starts at y = 4, and the
            // track starts at x = 48 and is 188 px long.
            l.voiceButtonRect = QRectF(0, (h - kVoiceButton) / 2, kVoiceButton, kVoiceButton);
            l.voiceTrackRect = QRectF(kVoiceButton + 10, 10, w - kVoiceButton - 10 - 4, 14);
            hits_.append({BubbleHit::Kind::VoicePlay, l.voiceButtonRect.translated(0, y), {}});
            hits_.append({BubbleHit::Kind::VoiceSeek, l.voiceTrackRect.translated(0, y), {}});
        } else if (m.type == FsMsgType::Image) {
            l.attachment = Layout::Attachment::Image;
            imageUrls_.append(url);
            // Both callbacks may be unset: without a size the picture counts as loading, unless
            // the other one reports a failure. A known size wins over a failure.
            const std::optional<QSize> size = env.imageSize ? env.imageSize(url) : std::nullopt;
            const bool failed = env.imageFailed && env.imageFailed(url);
            if (size && size->width() > 0 && size->height() > 0) {
                w = std::min(contentMax, kImageMaxW);
                // Keeps the picture's proportions within 80 to 280 px. At 300 px wide, 1600 x 1200
                // gives 225 px, while 1000 x 2000 would give 600 px and is held at 280.
                h = std::clamp(w * size->height() / size->width(), kImageMinH, kImageMaxH);
                l.imageState = Layout::ImageState::Shown;
            } else if (failed) {
                w = std::min(contentMax, kLoadingBox);
                h = 120;
                l.imageState = Layout::ImageState::Failed;
            } else {
                w = std::min(contentMax, kLoadingBox);
                // A placeholder height, as the proportions are not known yet. When the size
                // arrives, the bubble must be laid out again to take its real height.
                h = kLoadingBox;
                l.imageState = Layout::ImageState::Loading;
            }
            hits_.append({BubbleHit::Kind::Attachment, QRectF(0, y, w, h), {}});
        } else if (m.type == FsMsgType::Video) {
            l.attachment = Layout::Attachment::Video;
            w = std::min(contentMax, 240.0);
            // Fixed, so that the height stays the same whether there is a thumbnail or not.
            h = 180;
            if (m.thumbnailUrl && !m.thumbnailUrl->isEmpty()) imageUrls_.append(*m.thumbnailUrl);
            l.nameFont = ChatFonts::font(12);
            l.name = elide(l.nameFont, m.attachmentName.value_or(QString()), w - 16);
            hits_.append({BubbleHit::Kind::Attachment, QRectF(0, y, w, h), {}});
        } else {
            l.attachment = Layout::Attachment::File;
            w = std::min(contentMax, 280.0);
            h = 58;
            // 92 px are kept free beside the name, which leaves it 188 px of 280.
            l.name = elide(l.titleFont, m.attachmentName.value_or(QStringLiteral("Attachment")),
                           w - 38 - 12 - 12 - 30);
            if (m.attachmentSizeBytes)
                l.sizeText = BubbleRules::formatBytes(*m.attachmentSizeBytes);
            hits_.append({BubbleHit::Kind::Attachment, QRectF(0, y, w, h), {}});
        }
        if (l.attachment == Layout::Attachment::Upload) {
            l.name = elide(l.titleFont, m.attachmentName.value_or(QStringLiteral("Attachment")),
                           w - 56 - 52);
        }
        l.attachmentRect = QRectF(0, y, w, h);
        natural = std::max(natural, w);
        advance(h);
    }

    // The text, and the card of a meeting link in it.
    double lastLineRight = -1;
    double lastLineBottom = 0;
    if (content_.body) {
        const QString body = ui::shownText(*m.body);
        const std::optional<QString> meetingId =
            MessageText::meetingIdInText(body, env.meetingHosts);
        const QString shown =
            meetingId ? MessageText::withoutMeetingLinks(body, env.meetingHosts) : body;
        // A body that is nothing but a meeting link leaves no text, and then only the card is laid
        // out.
        if (!shown.isEmpty()) {
            const QFont font = ChatFonts::font(kBodyPx);
            // Kept for fits, which splits the same text again under a new highlight.
            l.shownBody = shown;
            l.bodySpans = MessageText::spans(shown, row_.highlight);
            QString text;
            QList<QTextLayout::FormatRange> formats;
            // Offsets count in the joined text, so they are taken before the span is appended.
            // They stay valid when line breaks are replaced below, since one character takes the
            // place of one.
            for (const TextSpan& span : std::as_const(l.bodySpans)) {
                if (span.kind != TextSpan::Kind::Plain) {
                    formats.append({int(text.size()), int(span.text.size()),
                                    formatFor(span.kind, env.palette)});
                }
                if (span.kind == TextSpan::Kind::Link) {
                    l.links.append({int(text.size()), int(span.text.size()), span.url});
                }
                text += span.text;
            }
            // QTextLayout breaks lines only at a line separator, not at the body's "\n".
            text.replace(u'\n', QChar::LineSeparator);
            l.body = std::make_unique<QTextLayout>(text, font);
            // Keeps the shaped glyphs after the layout, or every paint shapes the text again.
            l.body->setCacheEnabled(true);
            l.body->setFormats(formats);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            l.body->setTextOption(option);
            const double lineH = std::ceil(font.pixelSize() * kLineHeight);
            double ty = 0;
            double widest = 0;
            l.body->beginLayout();
            for (QTextLine line = l.body->createLine(); line.isValid();
                 line = l.body->createLine()) {
                line.setLineWidth(contentMax);
                // A line with taller glyphs grows beyond lineH instead of running into the next.
                // Otherwise the spare height is split evenly: a 19 px line in 22 px starts 1.5 px
                // down.
                const double lh = std::max(lineH, line.height());
                line.setPosition(QPointF(0, ty + (lh - line.height()) / 2));
                widest = std::max(widest, line.naturalTextWidth());
                // Overwritten on each pass, so the last line's width is what remains for the
                // footer.
                lastLineRight = line.naturalTextWidth();
                ty += lh;
            }
            l.body->endLayout();
            l.bodyOrigin = QPointF(0, y);
            l.bodySize = QSizeF(std::ceil(widest), ty);
            natural = std::max(natural, l.bodySize.width());
            lastLineBottom = y + ty;
            y += ty;
            if (meetingId) {
                // Together with the gap added after this, the card starts 8 px below the text. The
                // footer then goes under the card, because the text is no longer the last block.
                y += 8 - kGap;
                lastLineRight = -1;
            }
            y += kGap;
        }
        if (meetingId) {
            l.meetingId = *meetingId;
            l.meetingTitleFont = ChatFonts::font(14.5, QFont::Bold);
            l.meetingLineFont = ChatFonts::font(12.5);
            const double w = std::min(
                contentMax,
                std::max(200.0,
                         56 + textWidth(l.meetingTitleFont, QStringLiteral("Zelqo meeting")) + 40));
            l.meetingRect = QRectF(0, y, w, 56);
            hits_.append({BubbleHit::Kind::MeetingCard, l.meetingRect, *meetingId});
            natural = std::max(natural, w);
            advance(56);
        }
    }

    // The footer: time, star and ticks, on the body's last line when it fits there.
    l.timeFont = ChatFonts::font(11.5);
    l.time = BubbleRules::hhmm(m.createdAt);
    double footerW = textWidth(l.timeFont, l.time);
    if (row_.starred) footerW += 3 + 12;
    if (content_.ticks) footerW += 3 + 17;
    l.footerWidth = footerW;
    double contentW = std::max(natural, footerW);
    double footerY;
    // With contentMax 300 and a footer of 40, a last line of 200 needs 248 px and shares its line,
    // widening a narrower bubble to 248. A last line of 270 would need 318, so the footer gets a
    // row of its own.
    if (lastLineRight >= 0 && lastLineRight + kFooterGap + footerW <= contentMax) {
        contentW = std::max(contentW, lastLineRight + kFooterGap + footerW);
        footerY = lastLineBottom - kFooterH + 1;
        // The text was the last block, so only its trailing gap has to go.
        y -= kGap;
    } else {
        // Keeps 2 px of the last block's gap above the footer. Without any block y is still 0 and
        // there is no gap to take back.
        if (y > 0) y -= kGap - 2;
        footerY = y;
        y += kFooterH;
    }
    contentW = std::ceil(std::min(contentW, contentMax));
    l.footerRect = QRectF(contentW - footerW, footerY, footerW, kFooterH);
    // Boxes that span the bubble take its final width.
    if (content_.replyPreview) l.replyRect.setWidth(contentW);

    const double bw = contentW + 2 * kPadH;
    const double bh = y + kPadTop + kPadBottom;
    // The user's own bubbles are placed from the right edge, so x depends on the final width.
    const double x = row_.mine ? env.width - kSideMargin - bw : kSideMargin;
    bubble_ = QRectF(x, kRowGap, bw, bh);
    const QPointF origin(x + kPadH, kRowGap + kPadTop);
    l.origin = origin;
    // Has to wait until x is known, and must run once only, as it moves the rectangles in place.
    for (BubbleHit& hit : hits_) hit.rect.translate(origin);
    height_ = int(std::ceil(bh + 2 * kRowGap));
}

// Links in the text are tried first, then the hit areas in the order they were added. The first
// one that contains the point wins, so an area inside another must be added before it.
std::optional<BubbleHit> Bubble::hitAt(const QPointF& pos) const {
    if (std::optional<QString> link = linkAt(pos))
        return BubbleHit{BubbleHit::Kind::Link, {}, *link};
    for (const BubbleHit& hit : hits_) {
        if (hit.rect.contains(pos)) return hit;
    }
    return std::nullopt;
}

std::optional<QString> Bubble::linkAt(const QPointF& pos) const {
    const Layout& l = *layout_;
    if (!l.body || l.links.isEmpty()) return std::nullopt;
    // Takes the point back to the text's own coordinates, in which the lines were positioned.
    const QPointF local = pos - l.origin - l.bodyOrigin;
    for (int i = 0; i < l.body->lineCount(); ++i) {
        const QTextLine line = l.body->lineAt(i);
        // This box ends where the text does, so a tap in the empty space beside a short line opens
        // no link.
        const QRectF box = line.naturalTextRect();
        if (local.y() < box.top() || local.y() > box.bottom()) continue;
        if (local.x() < box.left() || local.x() > box.right()) return std::nullopt;
        // Gives the character under the point, not the nearest gap between two. With the nearest
        // gap, a tap on the right half of a link's last letter would give the position after the
        // link and miss it.
        const int cursor = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        for (const Layout::LinkRange& link : l.links) {
            // The end is exclusive: a link at 5 with length 10 covers the characters 5 to 14.
            if (cursor >= link.start && cursor < link.start + link.length) return link.url;
        }
        return std::nullopt;
    }
    return std::nullopt;
}
