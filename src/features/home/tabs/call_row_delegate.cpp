/*
 * Paints a row of the call log straight from the model's call, with no widgets per row. The words
 * and the direction come from CallTexts, the peer's record from the user lookups, the picture from
 * the row images and the saved name from the contact book. Group and one-to-one calls first fill
 * the same local variables, then share the code that draws the title, arrow, second line and
 * button. The offsets in paint rely on the fixed row height.
 */
#include "features/home/tabs/call_row_delegate.h"

#include <QPainter>

#include "base/clock.h"
#include "core/contacts/contact_book.h"
#include "features/home/tabs/call_texts.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/row_painting.h"
#include "features/home/tabs/user_lookups.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr int kLeft = 16;
constexpr int kAvatar = 48;
constexpr int kTextLeft = 80;
constexpr int kButton = 44;
constexpr int kSubtitleSize = 13;
const QString kDot = QStringLiteral(" · ");

// Leaves room for the button and its gaps: a row 360 wide gives the title 208, so it ends at 288,
// and the button starts at 303. The second line gets 188 after the arrow.
int titleWidth(int rowWidth) {
    return rowWidth - kTextLeft - kButton - 28;
}

// Beside the direction arrow.
int subtitleWidth(int rowWidth) {
    return titleWidth(rowWidth) - 20;
}

}  // namespace

CallRowDelegate::CallRowDelegate(const CallListModel* model, UserLookups* peers, RowImages* images,
                                 ChatOf chatOf, Me me, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      peers_(peers),
      images_(images),
      chatOf_(std::move(chatOf)),
      me_(std::move(me)),
      book_(ContactBook::instance()),
      clock_(base::Clock::instance()) {}

QSize CallRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// Shortens only the part before the time. "Outgoing video · No answer · 5m ago" may become
// "Outgoing vid… · 5m ago". This works only if `when` is exactly the text the subtitle ends with;
// otherwise the whole line is cut at its right end.
QString CallRowDelegate::fittedSubtitle(const QString& subtitle, const QString& when,
                                        int rowWidth) {
    const QFontMetrics metrics(ui::Style::font(kSubtitleSize));
    const int room = subtitleWidth(rowWidth);
    if (metrics.horizontalAdvance(subtitle) <= room) return subtitle;
    const QString tail = kDot + when;
    if (!subtitle.endsWith(tail)) return metrics.elidedText(subtitle, Qt::ElideRight, room);
    const QString lead = subtitle.chopped(tail.size());
    return metrics.elidedText(lead, Qt::ElideRight, room - metrics.horizontalAdvance(tail)) + tail;
}

QRect CallRowDelegate::callButton(const QRect& row) {
    // QRect::right() is left + width - 1, so in a row of width 360 starting at 0 the button's left
    // edge is 359 - 12 - 44 = 303.
    return QRect(row.right() - 12 - kButton, row.top() + (kRowHeight - kButton) / 2, kButton,
                 kButton);
}

void CallRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QPainter& p = *painter;
    const QRect row = option.rect;
    const QPalette& palette = option.palette;
    // The row number is looked up in model_, not in the index's own model, so the view must show
    // that model directly; a sorting proxy between them would paint the wrong calls.
    const FsCall& call = model_->rowAt(index.row());
    const std::optional<QString> me = me_();
    // Read once for the whole row: the subtitle and the time given to fittedSubtitle must come
    // from the same moment. Two readings could give "1m ago" and "2m ago", and the time would then
    // be cut off.
    const base::DateTime now = clock_.now();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p.fillRect(row, ui::Style::subtleFill(palette));
    const QRect avatarBox(row.left() + kLeft, row.top() + (kRowHeight - kAvatar) / 2, kAvatar,
                          kAvatar);
    const QColor text = ui::Style::onSurface(palette);
    const QColor secondary = ui::Style::secondaryText(palette);
    QString title;
    QString subtitle;
    // These defaults suit an incoming call; the branches below change only what differs, so an
    // answered or still ringing outgoing call keeps the success colour.
    ui::Glyph directionIcon = ui::Glyph::CallReceived;
    QColor directionColor = row_painting::success();
    bool missed = false;
    if (call.isGroup()) {
        row_painting::avatar(p, avatarBox, std::nullopt, ui::Glyph::Groups,
                             row_painting::paleBrand(palette), row_painting::brand());
        title = CallTexts::groupTitle(call.chatId ? chatOf_(*call.chatId) : std::nullopt);
        subtitle = CallTexts::groupSubtitle(call, me, now);
        directionIcon =
            CallTexts::wasMyOutgoing(call, me) ? ui::Glyph::CallMade : ui::Glyph::CallReceived;
    } else {
        const std::optional<FsUser> peer = peers_->user(CallTexts::peerUid(call, me));
        const QString url = peer ? peer->avatarUrl.value_or(QString()) : QString();
        // Without a URL no picture is requested. The device pixel ratio goes along so that the
        // picture can match the screen's density.
        const std::optional<QPixmap> picture =
            url.isEmpty()
                ? std::nullopt
                : images_->picture(url, avatarBox.size(), p.device()->devicePixelRatioF());
        row_painting::avatar(p, avatarBox, picture, ui::Glyph::Person,
                             row_painting::paleBrand(palette), row_painting::brand());
        title = CallTexts::peerName(peer,
                                    [this](const QString& phone) { return book_.nameFor(phone); });
        subtitle = CallTexts::directSubtitle(call, me, now);
        switch (CallTexts::direction(call, me)) {
            case CallTexts::Direction::Missed:
                directionIcon = ui::Glyph::CallMissed;
                directionColor = row_painting::danger();
                missed = true;
                break;
            case CallTexts::Direction::Declined:
                directionIcon = ui::Glyph::CallReceived;
                directionColor = secondary;
                break;
            case CallTexts::Direction::Outgoing:
                directionIcon = ui::Glyph::CallMade;
                // Nobody took it: the arrow says so, the name stays as it is.
                if (CallTexts::outcome(call) == CallTexts::Outcome::Declined ||
                    CallTexts::outcome(call) == CallTexts::Outcome::NoAnswer)
                    directionColor = row_painting::danger();
                break;
            case CallTexts::Direction::Incoming:
                directionIcon = ui::Glyph::CallReceived;
                break;
        }
    }
    row_painting::elided(
        p, QRect(row.left() + kTextLeft, row.top() + 14, titleWidth(row.width()), 24), title,
        ui::Style::font(16, QFont::DemiBold), missed ? row_painting::danger() : text);
    ui::Glyphs::paint(p, directionIcon, QRectF(row.left() + kTextLeft, row.top() + 42, 15, 15),
                      directionColor);
    row_painting::elided(
        p, QRect(row.left() + kTextLeft + 20, row.top() + 39, subtitleWidth(row.width()), 20),
        fittedSubtitle(subtitle, CallTexts::relative(call.startedAt, now), row.width()),
        ui::Style::font(kSubtitleSize), secondary);
    // A call that can't be returned keeps its button, drawn faint, so the rows stay aligned.
    const bool enabled = CallTexts::canCallBack(call, me);
    QColor buttonColor = row_painting::brand();
    if (!enabled) buttonColor.setAlphaF(0.35);
    ui::Glyphs::paint(p, call.type == CallType::Video ? ui::Glyph::Videocam : ui::Glyph::Phone,
                      QRectF(callButton(row)).adjusted(10, 10, -10, -10), buttonColor);
    row_painting::divider(p, row, kTextLeft, palette);
    p.restore();
}
