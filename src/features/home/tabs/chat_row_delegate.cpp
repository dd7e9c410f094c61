/*
 * Draws a row of the chats list straight from the model's typed readers, using the index only for
 * its row number. The boxes are worked out first and shared by two branches, one for the Saved
 * Messages row and one for other chats. Names, pictures and the time are looked up on every paint,
 * so a repaint is enough to show a change in them. The model and image pointers are used unchecked
 * and have to outlive the delegate's last paint.
 */
#include "features/home/tabs/chat_row_delegate.h"

#include <QPainter>

#include "base/clock.h"
#include "core/contacts/contact_book.h"
#include "features/home/tabs/chat_list_model.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

// Distances in pixels. The text starts at 82 because the avatar ends at 16 + 52 = 68, which leaves
// a gap of 14.
constexpr int kRowLeft = 16;
constexpr int kRowTextLeft = 82;
constexpr int kTrailingWidth = 64;
constexpr int kOnlineDot = 14;
constexpr int kMutedBell = 16;

// Translates the tile's own glyph into the drawable one, which keeps ChatTile free of the ui glyph
// type.
ui::Glyph glyphIcon(ChatTile::Glyph glyph) {
    switch (glyph) {
        case ChatTile::Glyph::Bookmark:
            return ui::Glyph::BookmarkFilled;
        case ChatTile::Glyph::Groups:
            return ui::Glyph::Groups;
        case ChatTile::Glyph::Person:
            return ui::Glyph::Person;
    }
    return ui::Glyph::Person;
}

}  // namespace

ChatRowDelegate::ChatRowDelegate(const ChatListModel* model, RowImages* images, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      images_(images),
      book_(ContactBook::instance()),
      clock_(base::Clock::instance()) {}

// The height is fixed, and the vertical offsets in paint() are chosen for it; changing kRowHeight
// alone moves the avatar but not the texts.
QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QPainter& p = *painter;
    const QRect row = option.rect;
    const QPalette& palette = option.palette;
    // Pairs with the restore at the end: the online dot changes the pen, brush and render hint,
    // which would otherwise leak into the next row.
    p.save();
    if (option.state & QStyle::State_MouseOver) p.fillRect(row, ui::Style::subtleFill(palette));
    // The avatar is centred vertically: (76 - 52) / 2 leaves 12 above and below.
    const QRect avatarBox(row.left() + kRowLeft, row.top() + (kRowHeight - kAvatarSize) / 2,
                          kAvatarSize, kAvatarSize);
    // What remains after the left indent, the time column and the right margin: a row 400 wide
    // leaves 400 - 82 - 64 - 16 = 238 for the text.
    const int textWidth = row.width() - kRowTextLeft - kTrailingWidth - 16;
    const QRect titleBox(row.left() + kRowTextLeft, row.top() + 14, textWidth, 24);
    const QRect subtitleBox(row.left() + kRowTextLeft, row.top() + 40, textWidth, 22);
    const QRect timeBox(row.right() - 16 - kTrailingWidth, row.top() + 14, kTrailingWidth, 20);
    const QColor text = ui::Style::onSurface(palette);
    const QColor secondary = ui::Style::secondaryText(palette);
    const QFont titleFont = ui::Style::font(16, QFont::DemiBold);
    // Read once, so that every time text within this row is measured against the same moment.
    const base::DateTime now = clock_.now();
    const int r = index.row();

    if (model_->isSavedRow(r)) {
        const ChatListRow& saved = model_->rowAt(r);
        // No picture is passed, so this row shows the bookmark even if the self chat has an avatar
        // address. Its texts are also drawn without search highlighting.
        row_painting::avatar(p, avatarBox, std::nullopt, ui::Glyph::BookmarkFilled,
                             row_painting::brand(), Qt::white);
        row_painting::elided(p, titleBox, QStringLiteral("Saved Messages"),
                             ui::Style::font(16, QFont::Bold), text);
        row_painting::elided(p, subtitleBox, savedMessagesSubtitle(saved.chat), ui::Style::font(14),
                             secondary);
        if (saved.chat && saved.chat->lastMessageAt) {
            row_painting::elided(p, timeBox, ChatTile::relative(*saved.chat->lastMessageAt, now),
                                 ui::Style::font(12), secondary, Qt::AlignRight);
        }
    } else {
        const ChatTile tile = model_->tileAt(r);
        const QString title =
            tile.title([this](const QString& phone) { return book_.nameFor(phone); });
        const QString url = tile.pictureUrl();
        // An empty address skips the look-up. The device pixel ratio goes along so that the
        // picture can suit a high-density screen.
        const std::optional<QPixmap> picture =
            url.isEmpty()
                ? std::nullopt
                : images_->picture(url, avatarBox.size(), p.device()->devicePixelRatioF());
        row_painting::avatar(p, avatarBox, picture, glyphIcon(tile.glyph()),
                             row_painting::paleBrand(palette), row_painting::brand());
        if (tile.showsOnlineDot()) {
            p.setRenderHint(QPainter::Antialiasing);
            // QRect::right() is the last pixel inside the box, hence the + 1: with the avatar at
            // 16 to 67 the dot starts at 67 - 14 + 1 = 54 and ends at 68, flush with the avatar's
            // edge.
            const QRectF dot(avatarBox.right() - kOnlineDot + 1,
                             avatarBox.bottom() - kOnlineDot + 1, kOnlineDot, kOnlineDot);
            // The outline in the surface colour separates the dot from the avatar beneath it.
            p.setPen(QPen(ui::Style::surface(palette), 2));
            p.setBrush(QColor(0x25, 0xD3, 0x66));
            p.drawEllipse(dot);
        }
        row_painting::highlighted(p, titleBox, title, search_, titleFont, text);
        row_painting::highlighted(p, subtitleBox, tile.subtitle(), search_, ui::Style::font(14),
                                  secondary);
        const std::optional<int> unread = model_->unreadAt(r);
        // An unknown count and a count of 0 look the same here: no pill, and the time in the
        // secondary colour.
        const bool hasUnread = unread && *unread > 0;
        const bool muted = model_->mutedAt(r);
        // A muted chat's count is grey, and a struck bell stands beside it.
        row_painting::elided(p, timeBox, tile.time(now), ui::Style::font(12),
                             hasUnread && !muted ? row_painting::brand() : secondary,
                             Qt::AlignRight);
        // The right edge still free on the lower line. The pill moves it left by its returned
        // width plus a gap of 6, so the bell stands beside the pill, or at the margin when there
        // is none.
        int right = row.right() - 16;
        if (hasUnread) {
            right -= row_painting::countPill(p, QPoint(right, timeBox.bottom() + 6), *unread,
                                             muted ? secondary : row_painting::brand()) +
                     6;
        }
        if (muted) {
            const QRectF bell(right - kMutedBell, timeBox.bottom() + 6 + (18 - kMutedBell) / 2.0,
                              kMutedBell, kMutedBell);
            ui::Glyphs::paint(p, ui::Glyph::MutedBell, bell, secondary);
        }
    }
    row_painting::divider(p, row, kDividerIndent, palette);
    p.restore();
}
