/*
 * Paints one meeting as a row by hand; only the share and menu buttons are child widgets.
 * setMeeting stores the record, the viewer and the finished second line and asks for a repaint,
 * and the title and labels are worked out anew from that state whenever they are needed.
 * headingLine decides what the first line has room for, and both paintEvent and the accessors for
 * the shown texts start from its result. resizeEvent places the buttons, from whose position
 * paintEvent takes the right edge of the text.
 */
#include "features/home/tabs/meeting_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// Side of the square behind the icon. The text starts at 16 + 42 + 14 = 72 px.
constexpr int kLead = 42;
constexpr int kTileLeft = 16;
// As much of the title as labels may not take away (all of a shorter one).
constexpr int kTitleFloor = 120;
// headingLine drops no label of this rank or above, so the status label must carry at least this
// rank to stay.
constexpr int kStatusRank = 2;

}  // namespace

MeetingTile::MeetingTile(QWidget* parent)
    : QAbstractButton(parent),
      share_(new ui::IconButton(ui::Glyph::Share, QStringLiteral("Share link"), this)),
      more_(new ui::IconButton(ui::Glyph::MoreVert, QStringLiteral("More"), this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    share_->setObjectName(QStringLiteral("meeting_share"));
    share_->setIconScale(0.6);  // home draws its glyphs a little larger
    more_->setObjectName(QStringLiteral("meeting_more"));
    more_->setIconScale(0.6);  // home draws its glyphs a little larger
    // The clicks go out as the tile's own signals; what sharing and the menu do is left to whoever
    // connects to them.
    connect(share_, &QAbstractButton::clicked, this, &MeetingTile::shareRequested);
    connect(more_, &QAbstractButton::clicked, this, &MeetingTile::moreRequested);
}

void MeetingTile::setMeeting(const FsMeeting& meeting, const std::optional<QString>& me,
                             base::DateTime now) {
    meeting_ = meeting;
    me_ = me;
    // Worked out for the given time, so it stays as it is until the next call.
    subtitle_ = MeetingTexts::subtitle(meeting, now);
    setAccessibleName(meeting.title);
    share_->setColor(ui::Style::secondaryText(palette()));
    more_->setColor(ui::Style::secondaryText(palette()));
    update();
}

// The labels before any has given way to the title; shownPillTexts gives those that were kept.
QStringList MeetingTile::pillTexts() const {
    QStringList out;
    for (const MeetingTexts::Pill& pill : MeetingTexts::pills(meeting_, me_)) out.append(pill.text);
    return out;
}

// The title keeps a readable start: the labels of lowest rank give way to it first, and the
// status label never does.
MeetingTile::Heading MeetingTile::headingLine() const {
    // Where resizeEvent puts the buttons, so that it holds before the tile is first shown.
    const int room = width() - 8 - more_->width() - share_->width() - 4 - (kTileLeft + kLead + 14);
    // These two fonts have to match those in paintEvent, strike-out included, or the widths
    // measured here would not be the widths drawn.
    QFont titleFont = ui::Style::font(15, QFont::DemiBold);
    titleFont.setStrikeOut(meeting_.status == FsMeetingStatus::Cancelled);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics pillMetrics(ui::Style::font(10, QFont::Bold));
    const QString full = ui::shownText(meeting_.title);
    // A title 80 px wide asks for 80, one of 300 px for 120.
    const int wanted = std::min(titleMetrics.horizontalAdvance(full), kTitleFloor);
    Heading heading;
    heading.pills = MeetingTexts::pills(meeting_, me_);
    const auto pillsWidth = [&] {
        int w = 0;
        for (const MeetingTexts::Pill& pill : heading.pills)
            w += pillMetrics.horizontalAdvance(pill.text) + 12 + 6;
        return w;
    };
    // With a room of 220, a long title and labels taking 130, the title would get 220 - 8 - 130 =
    // 82, less than 120. Once a label of 50 has gone it gets 132 and the loop ends.
    while (room - 8 - pillsWidth() < wanted) {
        // The first of the lowest rank goes, unless only the status is left.
        auto lowest = std::min_element(heading.pills.begin(), heading.pills.end(),
                                       [](const MeetingTexts::Pill& a,
                                          const MeetingTexts::Pill& b) { return a.rank < b.rank; });
        // The test for end() comes first, since an empty list has no rank to read.
        if (lowest == heading.pills.end() || lowest->rank >= kStatusRank) break;
        heading.pills.erase(lowest);
    }
    // The title gets what the labels leave, but at least 40 px: a room of 150 beside a status
    // label of 120 would leave only 22.
    heading.title =
        titleMetrics.elidedText(full, Qt::ElideRight, std::max(40, room - 8 - pillsWidth()));
    return heading;
}

QString MeetingTile::shownTitle() const {
    return headingLine().title;
}

QStringList MeetingTile::shownPillTexts() const {
    QStringList out;
    for (const MeetingTexts::Pill& pill : headingLine().pills) out.append(pill.text);
    return out;
}

// headingLine works out the same places from the button widths, so the two must be changed
// together.
void MeetingTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const int y = (height() - more_->height()) / 2;
    more_->move(width() - 8 - more_->width(), y);
    share_->move(more_->x() - share_->width(), y);
}

void MeetingTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
    const bool cancelled = meeting_.status == FsMeetingStatus::Cancelled;
    const QRectF lead(kTileLeft, (height() - kLead) / 2.0, kLead, kLead);
    QPainterPath square;
    square.addRoundedRect(lead, 10, 10);
    const QColor red = ui::Style::current().danger;
    // The first match wins: cancelled before webinar, webinar before video. The phone stays for a
    // meeting with none of these.
    ui::Glyph icon = ui::Glyph::Phone;
    if (cancelled)
        icon = ui::Glyph::EventBusy;
    else if (meeting_.mode == FsMeetingMode::Webinar)
        icon = ui::Glyph::Presenter;
    else if (meeting_.videoOn)
        icon = ui::Glyph::Videocam;
    QColor ground = cancelled ? QColor(red.red(), red.green(), red.blue(), 30)
                              : row_painting::paleBrand(palette());
    p.fillPath(square, ground);
    ui::Glyphs::paint(p, icon, lead.adjusted(10, 10, -10, -10),
                      cancelled ? red : row_painting::brand());

    const int left = kTileLeft + kLead + 14;
    // Once resizeEvent has run, right - left equals the room that headingLine reckons with.
    const int right = share_->x() - 4;
    QFont titleFont = ui::Style::font(15, QFont::DemiBold);
    titleFont.setStrikeOut(cancelled);
    QColor titleColor = ui::Style::onSurface(palette());
    if (cancelled) titleColor.setAlphaF(0.55);
    const Heading heading = headingLine();
    p.setFont(titleFont);
    p.setPen(titleColor);
    const QRect titleBox(left, 12, QFontMetrics(titleFont).horizontalAdvance(heading.title) + 1,
                         24);
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, heading.title);
    // QRect::right() is left + width - 1, so the extra pixel in the box makes it exactly the end
    // of the text. The labels start 8 px later, the 8 that headingLine sets aside.
    int x = titleBox.right() + 8;
    const QFont pillFont = ui::Style::font(10, QFont::Bold);
    p.setFont(pillFont);
    for (const MeetingTexts::Pill& pill : heading.pills) {
        const int w = QFontMetrics(pillFont).horizontalAdvance(pill.text) + 12;
        // Still needed after headingLine, because the title's minimum of 40 px can push a status
        // label into the buttons. It is then left out.
        if (x + w > right) break;
        const QRectF box(x, 16, w, 17);
        QColor tint = pill.color;
        tint.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, 6, 6);
        p.setPen(pill.color);
        p.drawText(box, Qt::AlignCenter, pill.text);
        x += w + 6;
    }
    QColor faded = ui::Style::secondaryText(palette());
    row_painting::elided(p, QRect(left, 37, right - left, 20), subtitle_, ui::Style::font(13),
                         faded);
}
