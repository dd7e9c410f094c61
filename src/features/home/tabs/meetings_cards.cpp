/*
 * Draws the announcement, action and event cards and makes the section headings. The cards are
 * buttons that only report clicks; their creator decides what follows. The announcement and action
 * cards have a fixed height and are painted whole, while the event card holds its banner and texts
 * in child widgets and paints just the frame and the small icons itself. Its heightForWidth and
 * resizeEvent walk down the same column of parts, so a change of spacing in one belongs in the
 * other too.
 */
#include "features/home/tabs/meetings_cards.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// The side and bottom margin in an event card and the gap below its banner. A card 360 px wide
// leaves 360 - 24 = 336 for the text.
constexpr int kCardPadding = 12;

// A light-green box with an event icon: an event without a banner, or one that cannot load.
class BannerFallback final : public QWidget {
public:
    explicit BannerFallback(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), row_painting::paleBrand(palette()));
        const QRectF icon(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
        ui::Glyphs::paint(p, ui::Glyph::Event, icon, row_painting::brand());
    }
};

}  // namespace

AnnouncementBanner::AnnouncementBanner(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("announcement_banner"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text rows in paintEvent are laid out for this height: the title from 11 to 33, the body
    // from 33 to 51.
    setFixedHeight(64);
}

void AnnouncementBanner::setAnnouncement(const FsAnnouncement& announcement) {
    announcement_ = announcement;
    // The title is painted, not held in a label, so the accessible name is what passes it to a
    // screen reader.
    setAccessibleName(announcement.title);
    update();
}

void AnnouncementBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(row_painting::brand());
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    ui::Glyphs::paint(p, ui::Glyph::Megaphone, QRectF(14, (height() - 26) / 2.0, 26, 26),
                      Qt::white);
    // The megaphone ends at 14 + 26 = 40 and the text starts 12 px after it. On the right the text
    // stops 6 px short of the chevron, which begins at width() - 34.
    const int left = 52;
    const int right = width() - 40;
    row_painting::elided(p, QRect(left, 11, right - left, 22), announcement_.title,
                         ui::Style::font(15, QFont::Bold), Qt::white);
    QColor faint(Qt::white);
    faint.setAlphaF(0.9);
    row_painting::elided(p, QRect(left, 33, right - left, 18), announcement_.body,
                         ui::Style::font(12), faint);
    ui::Glyphs::paint(p, ui::Glyph::Chevron, QRectF(width() - 34, (height() - 22) / 2.0, 22, 22),
                      Qt::white);
}

ActionCard::ActionCard(ui::Glyph icon, const QString& title, const QString& subtitle,
                       QWidget* parent)
    : QAbstractButton(parent), icon_(icon), subtitle_(subtitle) {
    // The title is kept as the button's own text, which paintEvent reads back with text(); only
    // the subtitle needs a field.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(92);
}

void ActionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = row_painting::paleBrand(palette());
    // A factor of 105 makes the fill slightly darker while the card is held down.
    if (isDown()) fill = fill.darker(105);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    ui::Glyphs::paint(p, icon_, QRectF(14, 14, 26, 26), row_painting::brand());
    row_painting::elided(p, QRect(14, 46, width() - 28, 20), text(),
                         ui::Style::font(15, QFont::Bold), ui::Style::onSurface(palette()));
    row_painting::elided(p, QRect(14, 66, width() - 28, 16), subtitle_, ui::Style::font(12),
                         ui::Style::secondaryText(palette()));
}

// Builds the children for one event, once; there is no setter, so a changed event needs a new
// card. banner_ and advance_ stay null when the event has no such content, and the layout and
// painting skip them by that test. Positions are left to resizeEvent.
EventCard::EventCard(const FsEvent& event, QWidget* parent)
    : QAbstractButton(parent), event_(event) {
    setObjectName(QStringLiteral("event_card"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(event.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fallback_ = new BannerFallback(this);
    // The children let the mouse through, so that a press anywhere on the card reaches the button
    // itself.
    fallback_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A missing address and an empty one count alike as no banner, and fallback_ then stays in
    // view.
    if (event.bannerUrl && !event.bannerUrl->isEmpty()) {
        banner_ = new ui::NetworkImageView(this);
        banner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        banner_->setFit(ui::NetworkImageView::Fit::Cover);
        // A second box, for a picture that fails to load; fallback_ is only for events without an
        // address and is hidden below. The fit and this widget are set before the address, so that
        // they are in place when loading starts.
        banner_->setErrorWidget(new BannerFallback(nullptr));
        banner_->setUrl(QUrl(*event.bannerUrl));
        fallback_->hide();
    }
    title_ = new ui::PlainLabel(event.title, this);
    title_->setWordWrap(true);
    title_->setFont(ui::Style::font(15, QFont::Bold));
    // Room for two lines and 2 px to spare: with a line spacing of 20 the limit is 42. resizeEvent
    // reads it back from the label.
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 2);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (event.advanceMessage && !event.advanceMessage->isEmpty()) {
        advance_ = new ui::PlainLabel(*event.advanceMessage, this);
        advance_->setFont(ui::Style::font(12, QFont::Medium));
        QPalette green = advance_->palette();
        green.setColor(QPalette::WindowText, row_painting::brand());
        advance_->setPalette(green);
        // The 20 px on the left hold the 14 px icon that paintEvent draws there and a gap of 6.
        // The time line below does the same.
        advance_->setContentsMargins(20, 0, 0, 0);
        advance_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    when_ = new ui::PlainLabel(MeetingTexts::eventWhen(event), this);
    when_->setFont(ui::Style::font(12));
    // This grey is looked up in the palette by its role, whereas the green above is written into
    // the label's own copy of the palette.
    when_->setForegroundRole(QPalette::PlaceholderText);
    when_->setContentsMargins(20, 0, 0, 0);
    when_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool EventCard::showsAdvanceMessage() const {
    return advance_ != nullptr;
}

QString EventCard::whenText() const {
    return when_->text();
}

// For a width of 360 the banner takes 360 * 7 / 16 = 157 in whole numbers. With a title of 40 px,
// a time line of 16 and no advance message the sum is 157 + 12 + 46 + 28 = 243.
int EventCard::heightForWidth(int width) const {
    const int inner = width - 2 * kCardPadding;
    int h = width * 7 / 16 + kCardPadding;
    h += title_->heightForWidth(inner) + 6;
    if (advance_) h += advance_->sizeHint().height() + 4;
    h += when_->sizeHint().height() + kCardPadding;
    return h;
}

// A nominal size. A layout that knows the real width asks heightForWidth instead, because
// hasHeightForWidth returns true.
QSize EventCard::sizeHint() const {
    return {360, heightForWidth(360)};
}

void EventCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const int w = width();
    // One pixel in from the top and the sides, so that the picture does not cover the frame
    // painted beneath it.
    const QRect bannerBox(1, 1, w - 2, w * 7 / 16);
    fallback_->setGeometry(bannerBox);
    if (banner_) banner_->setGeometry(bannerBox);
    const int inner = w - 2 * kCardPadding;
    // QRect::bottom() is top + height - 1, here just the banner's height, so the title starts
    // where heightForWidth puts it: at 157 + 12 = 169 for a width of 360.
    int y = bannerBox.bottom() + kCardPadding;
    const int titleHeight = std::min(title_->maximumHeight(), title_->heightForWidth(inner));
    title_->setGeometry(kCardPadding, y, inner, titleHeight);
    y += titleHeight + 6;
    if (advance_) {
        advance_->setGeometry(kCardPadding, y, inner, advance_->sizeHint().height());
        y += advance_->sizeHint().height() + 4;
    }
    when_->setGeometry(kCardPadding, y, inner, when_->sizeHint().height());
}

void EventCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Style::divider(palette()), 1));
    p.setBrush(ui::Style::surface(palette()));
    // Half a pixel inwards, so that the 1 px line falls on whole pixels and is not cut off at the
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const QColor secondary = ui::Style::secondaryText(palette());
    if (advance_) {
        // The icon follows the label's place from resizeEvent: its left edge, and 7 px above its
        // middle, half the icon's height.
        const QRect a = advance_->geometry();
        ui::Glyphs::paint(p, ui::Glyph::Megaphone, QRectF(a.left(), a.center().y() - 7, 14, 14),
                          row_painting::brand());
    }
    const QRect w = when_->geometry();
    ui::Glyphs::paint(p, ui::Glyph::Calendar, QRectF(w.left(), w.center().y() - 7, 14, 14),
                      secondary);
}

// The caller still has to put the label into a layout. The text itself is turned to capitals, so
// "Past" is handed to the label as "PAST".
QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text.toUpper(), parent);
    label->setObjectName(QStringLiteral("section_header"));
    QFont font = ui::Style::font(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    QPalette green = label->palette();
    green.setColor(QPalette::WindowText, row_painting::brand());
    label->setPalette(green);
    label->setContentsMargins(16, 18, 16, 6);
    return label;
}
