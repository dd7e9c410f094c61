/*
 * Supplies the picker's rows to a view and paints them by hand. The delegate asks the model for
 * two things: the whole PickerRow, and the avatar image. A request for an image not yet cached
 * starts its load and returns nothing, so the monogram is drawn meanwhile. When the load ends,
 * dataChanged makes the view ask again, and the image then comes from the cache.
 */
#include "core/views/picker_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "base/async.h"
#include "ui/glyphs.h"
#include "ui/network_image_cache.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kAvatar = 42;
constexpr int kPadding = 16;
constexpr int kTrailing = 24;

// A soft tint of the brand per person, so that the monograms are told apart at a glance.
QColor monogramTint(const QString& uid, bool dark) {
    static const QColor tints[] = {QColor(0x00, 0x70, 0x61), QColor(0x1E, 0x6F, 0xB8),
                                   QColor(0x8E, 0x44, 0xAD), QColor(0xC0, 0x6C, 0x00),
                                   QColor(0xB0, 0x3A, 0x5B), QColor(0x2E, 0x7D, 0x32)};
    // The colour follows the uid and not the row, so filtering or reordering the list does not
    // recolour a person. A hash of 20 gives 20 % 6 = 2, the third tint.
    const QColor base = tints[qHash(uid) % (sizeof(tints) / sizeof(tints[0]))];
    QColor fill = base;
    fill.setAlpha(dark ? 90 : 38);
    return fill;
}

}  // namespace

PickerListModel::PickerListModel(QObject* parent) : QAbstractListModel(parent) {}

void PickerListModel::setRows(const QList<PickerRow>& rows) {
    // Comparing the sizes first keeps the index into rows_ within range below.
    bool samePeople = rows.size() == rows_.size();
    for (qsizetype i = 0; samePeople && i < rows.size(); ++i)
        samePeople = rows[i].uid == rows_[i].uid;
    if (!samePeople) {
        // A reset makes the view drop its scroll position and current row, so it is kept for a
        // change of people or order. Ticking one person takes the path below and repaints that
        // row.
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int PickerListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PickerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const PickerRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.title;
        case RowRole:
            return QVariant::fromValue(row);
        case AvatarRole: {
            if (!row.avatarUrl) return {};
            const QUrl url(*row.avatarUrl);
            if (auto image = ui::NetworkImageCache::instance().cached(url)) return *image;
            // The address is noted before the load begins and stays noted, so repaints during the
            // load do not start a second one, and a failed address is not tried again by this
            // model.
            if (!requested_.contains(*row.avatarUrl)) {
                requested_.insert(*row.avatarUrl);
                base::runDetached(const_cast<PickerListModel*>(this)->loadAvatar(*row.avatarUrl),
                                  QStringLiteral("[picker] avatar "));
            }
            return {};
        }
        default:
            return {};
    }
}

// Takes the address by value: the coroutine outlives the call, and the row it came from may be
// replaced during the wait.
QCoro::Task<> PickerListModel::loadAvatar(QString url) {
    QPointer<PickerListModel> self(this);
    try {
        co_await ui::NetworkImageCache::instance().load(QUrl(url));
    } catch (const std::exception&) {
        co_return;  // the monogram stays
    }
    if (self) self->avatarArrived(url);
}

// Searches by address because the rows may have moved or gone since the load began, and several
// rows may share one picture.
void PickerListModel::avatarArrived(const QString& url) {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i].avatarUrl == url) emit dataChanged(index(int(i)), index(int(i)), {AvatarRole});
    }
}

PickerRowDelegate::PickerRowDelegate(bool multiSelect, QObject* parent)
    : QStyledItemDelegate(parent), multiSelect_(multiSelect) {}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void PickerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const PickerRow row = index.data(PickerListModel::RowRole).value<PickerRow>();
    // The page's palette: the list's own is changed by its style sheet (a transparent background).
    const QWidget* page = option.widget ? option.widget->parentWidget() : nullptr;
    const QPalette pal = page ? page->palette() : option.palette;
    const ui::Style& style = ui::Style::current();
    const bool dark = ui::Style::isDark(pal);
    const QRect r = option.rect;
    // The view uses one painter for all its rows, so pen, font and clip must not leak into the
    // next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // A person who is already in gets no hover tint.
    const bool hovered = (option.state & QStyle::State_MouseOver) && !row.alreadyIn;
    if (row.selected || hovered) {
        QColor tint = style.brand;
        tint.setAlpha(row.selected ? (dark ? 56 : 22) : (dark ? 28 : 12));
        p->fillRect(r, tint);
    }

    // Avatar: the photo when it has loaded, else the monogram.
    const QRectF avatar(r.left() + kPadding, r.top() + (r.height() - kAvatar) / 2.0, kAvatar,
                        kAvatar);
    const QImage photo = index.data(PickerListModel::AvatarRole).value<QImage>();
    if (!photo.isNull()) {
        QPainterPath circle;
        circle.addEllipse(avatar);
        p->setClipPath(circle);
        // Scales until the shorter side fills the circle, then takes the middle: a 200 x 100 photo
        // becomes 84 x 42, and the part drawn starts at x = 21.
        const QImage scaled = photo.scaled(kAvatar, kAvatar, Qt::KeepAspectRatioByExpanding,
                                           Qt::SmoothTransformation);
        p->drawImage(avatar.topLeft(), scaled,
                     QRectF((scaled.width() - kAvatar) / 2.0, (scaled.height() - kAvatar) / 2.0,
                            kAvatar, kAvatar));
        // Without this the texts and the mark would be clipped to the avatar's circle.
        p->setClipping(false);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(monogramTint(row.uid, dark));
        p->drawEllipse(avatar);
        p->setPen(dark ? style.brand.lighter(190) : style.brand.darker(115));
        p->setFont(ui::Style::font(17, QFont::DemiBold));
        p->drawText(avatar, Qt::AlignCenter, row.monogram);
    }

    // Texts.
    const int textLeft = int(avatar.right()) + 14;
    // Both text lines end here, clear of the trailing mark. In a row 360 wide starting at 0,
    // textLeft is 16 + 42 + 14 = 72 and textRight is 359 - 16 - 24 - 12 = 307.
    const int textRight = r.right() - kPadding - kTrailing - 12;
    const QColor primary =
        row.alreadyIn ? ui::Style::secondaryText(pal) : ui::Style::onSurface(pal);
    const QFont titleFont = ui::Style::font(15, QFont::DemiBold);
    const QFont subFont = ui::Style::font(13);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subHeight = QFontMetrics(subFont).height();
    // One or two lines are centred as a block, so a title without a subtitle sits in the middle of
    // the row.
    const int block = row.subtitle ? titleHeight + 2 + subHeight : titleHeight;
    const int top = r.top() + (r.height() - block) / 2;

    QString tag;
    int tagWidth = 0;
    const QFont tagFont = ui::Style::font(11, QFont::DemiBold);
    if (row.alreadyIn) {
        tag = QStringLiteral("Already in");
        tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 14;
    }
    // The tag's width is set aside before the title is shortened, so a long name cannot push the
    // tag into the mark. With 235 px between the edges and a tag of 70, the title gets 235 - 78 =
    // 157; in a very narrow row it gets 0, not a negative width.
    const int titleRoom = std::max(0, textRight - textLeft - (tagWidth ? tagWidth + 8 : 0));
    const QString title =
        QFontMetrics(titleFont).elidedText(ui::shownText(row.title), Qt::ElideRight, titleRoom);
    p->setFont(titleFont);
    p->setPen(primary);
    const QRect titleRect(textLeft, top, titleRoom, titleHeight);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (tagWidth) {
        // Measured on the shortened title, so the tag follows right after what is really drawn.
        const int x = textLeft + QFontMetrics(titleFont).horizontalAdvance(title) + 8;
        const QRectF pill(x, top + (titleHeight - 20) / 2.0, tagWidth, 20);
        QColor fill = style.brand;
        fill.setAlpha(dark ? 70 : 28);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(pill, 10, 10);
        p->setPen(dark ? style.brand.lighter(190) : style.brand);
        p->setFont(tagFont);
        p->drawText(pill, Qt::AlignCenter, tag);
    }
    if (row.subtitle) {
        p->setFont(subFont);
        p->setPen(ui::Style::secondaryText(pal));
        p->drawText(QRect(textLeft, top + titleHeight + 2, textRight - textLeft, subHeight),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(subFont).elidedText(ui::shownText(*row.subtitle), Qt::ElideRight,
                                                     textRight - textLeft));
    }

    // Trailing mark.
    const QRectF mark(r.right() - kPadding - kTrailing, r.top() + (r.height() - kTrailing) / 2.0,
                      kTrailing, kTrailing);
    // Tested before multiSelect_, so people already in show the paler check in both modes.
    if (row.alreadyIn) {
        QColor done = style.brand;
        done.setAlpha(150);
        ui::Glyphs::paint(*p, ui::Glyph::CheckCircle, mark, done);
    } else if (multiSelect_) {
        if (row.selected) {
            ui::Glyphs::paint(*p, ui::Glyph::CheckCircle, mark, style.brand);
        } else {
            ui::Glyphs::paint(*p, ui::Glyph::EmptyCircle, mark, ui::Style::secondaryText(pal));
        }
    } else {
        ui::Glyphs::paint(*p, ui::Glyph::Chevron, mark, ui::Style::secondaryText(pal));
    }

    // A thin divider under the row, from the texts to the edge.
    p->setPen(QPen(ui::Style::divider(pal), 1));
    p->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    p->restore();
}
