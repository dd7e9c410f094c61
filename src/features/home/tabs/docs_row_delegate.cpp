#include "features/home/tabs/docs_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "features/home/tabs/docs_state.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/row_painting.h"
#include "features/home/tabs/user_lookups.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr int kLeft = 16;
constexpr int kButton = 40;

}  // namespace

DocRowDelegate::DocRowDelegate(const DocListModel* model, const DocsState* state, RowImages* images,
                               UserLookups* senders, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      state_(state),
      images_(images),
      senders_(senders) {}

QSize DocRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

QRect DocRowDelegate::shareButton(const QRect& row) {
    const int left = row.right() - kTrailingWidth - 4;
    return QRect(left + 4, row.top() + (kRowHeight - kButton) / 2, kButton, kButton);
}

QRect DocRowDelegate::openButton(const QRect& row) {
    return shareButton(row).translated(kButton + 4, 0);
}

void DocRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QPainter& p = *painter;
    const QRect row = option.rect;
    const QPalette& palette = option.palette;
    const FsMessage& m = model_->rowAt(index.row());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p.fillRect(row, ui::Style::subtleFill(palette));
    const QRect lead(row.left() + kLeft, row.top() + (kRowHeight - kLeadingSize) / 2, kLeadingSize,
                     kLeadingSize);
    const QColor kind = DocsTexts::kindColor(m.type);
    const QString thumb = DocsTexts::thumbUrl(m);
    std::optional<QPixmap> picture;
    if (!thumb.isEmpty())
        picture = images_->picture(thumb, lead.size(), p.device()->devicePixelRatioF());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(lead), 10, 10);
    if (picture) {
        p.save();
        p.setClipPath(rounded);
        p.drawPixmap(lead, *picture);
        p.restore();
    } else if (!thumb.isEmpty() && !images_->failed(thumb)) {
        p.fillPath(rounded, ui::Style::subtleFill(palette));  // loading
    } else {
        QColor tint = kind;
        tint.setAlphaF(0.12);
        p.fillPath(rounded, tint);
        ui::Glyphs::paint(p, DocsTexts::kindIcon(m.type),
                          QRectF(lead.center().x() - 10.5, lead.center().y() - 10.5, 22, 22), kind);
    }

    const int textLeft = row.left() + kDividerIndent;
    const int textWidth = row.width() - kDividerIndent - kTrailingWidth - 12;
    row_painting::highlighted(p, QRect(textLeft, row.top() + 12, textWidth, 22),
                              DocsTexts::title(m), state_->search(),
                              ui::Style::font(15, QFont::DemiBold), ui::Style::onSurface(palette));
    const QColor secondary = ui::Style::secondaryText(palette);
    ui::Glyphs::paint(p, ui::Glyph::Chat, QRectF(textLeft, row.top() + 40, 13, 13), secondary);
    const std::optional<FsUser> sender = senders_->user(m.senderId);
    QString line = DocsTexts::chatLabel(state_->chatOf(m.chatId)) + QStringLiteral(" · ") +
                   DocsTexts::senderLabel(sender);
    if (m.attachmentSizeBytes)
        line += QStringLiteral(" · ") + DocsTexts::formatBytes(*m.attachmentSizeBytes);
    row_painting::elided(p, QRect(textLeft + 18, row.top() + 36, textWidth - 18, 20), line,
                         ui::Style::font(13), secondary);

    ui::Glyphs::paint(p, ui::Glyph::Share, QRectF(shareButton(row)).adjusted(9, 9, -9, -9),
                      secondary);
    ui::Glyphs::paint(p, ui::Glyph::OpenInNew, QRectF(openButton(row)).adjusted(9, 9, -9, -9),
                      secondary);
    row_painting::divider(p, row, kDividerIndent, palette);
    p.restore();
}
