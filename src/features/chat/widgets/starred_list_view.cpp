/*
 * Paints the starred messages as rows of one fixed height directly on the viewport, with no widget
 * per row. That height ties the parts together: the scroll range, the row under a click and the
 * rows to repaint all come from multiplying or dividing by it. setRows() and a resize both
 * recompute the range, and a paint touches only the rows that meet the exposed area. A click is
 * reported with the row's value rather than its index.
 */
#include "features/chat/widgets/starred_list_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

#include "theme/chat_palette.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

const QColor kAmber(0xFF, 0xB3, 0x00);
const QColor kPaleYellow(0xFF, 0xF4, 0xCC);

// At most `lines` lines of `text` in `box`, the last one cut with an ellipsis.
void drawLines(QPainter& p, const QString& text, const QRect& box, int lines) {
    const QFontMetrics fm(p.font());
    // Each line break is replaced by one space, so the text keeps its length and the positions of
    // the laid-out lines also fit the original string.
    QTextLayout layout(QString(text).replace(u'\n', u' '), p.font());
    layout.beginLayout();
    int y = box.top();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the allowed number of lines.
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        // The last allowed line takes all the remaining text instead of its own part, so that
        // eliding it shows there was more. With two lines and a break at 30, the first draws
        // characters 0 to 29 and the second everything from 30, cut to the width.
        const QString part = text.mid(line.textStart(), i == lines - 1 ? -1 : line.textLength());
        const QString shown = i == lines - 1 ? fm.elidedText(QString(part).replace(u'\n', u' '),
                                                             Qt::ElideRight, box.width())
                                             : QString(part).replace(u'\n', u' ');
        // Only the box's left, top and width are used; its height does not limit the lines.
        p.drawText(QRect(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   shown);
        y += fm.height();
    }
    layout.endLayout();
}

}  // namespace

StarredListView::StarredListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("starred_list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void StarredListView::setRows(const QList<StarredRowValue>& rows) {
    // Equal rows cause no repaint and leave the scroll position alone.
    if (rows == rows_) return;
    rows_ = rows;
    updateRange();
    viewport()->update();
}

QRect StarredListView::rowRect(int index) const {
    // In viewport coordinates, so a row scrolled off the top has a negative y.
    return {0, index * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight};
}

void StarredListView::updateRange() {
    const int content = int(rows_.size()) * kRowHeight + kEndSpace;
    // Content shorter than the viewport gives a range of 0 to 0, that is, no scrolling.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
}

void StarredListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void StarredListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Adding the scroll value turns the viewport position into a content position, which the row
    // height divides into an index.
    const int index = (int(event->position().y()) + verticalScrollBar()->value()) / kRowHeight;
    // A click in the space below the last row gives an index past the end and is ignored.
    if (index >= 0 && index < rows_.size()) emit activated(rows_[index]);
}

void StarredListView::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const ChatPalette colours = ChatPalette::of(pal);
    p.fillRect(event->rect(), ui::Style::surface(pal));
    const int scroll = verticalScrollBar()->value();
    const int first = std::max(0, (event->rect().top() + scroll) / kRowHeight);
    // For an empty list this is -1, so the loop below does not run.
    const int last =
        std::min(int(rows_.size()) - 1, (event->rect().bottom() + scroll) / kRowHeight);
    const QFont bold = ui::Style::font(15, QFont::Bold);
    const QFont small = ui::Style::font(12);
    const QFont sender = ui::Style::font(12, QFont::DemiBold);
    const QFont body = ui::Style::font(14);
    for (int i = first; i <= last; ++i) {
        const StarredRowValue& row = rows_[i];
        const QRect r = rowRect(i);
        const QRect badge(r.left() + 16, r.top() + 16, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(kPaleYellow);
        p.drawEllipse(badge);
        // Nine pixels in on each side leaves a 22-pixel star in the 40-pixel badge.
        ui::Glyphs::paint(p, ui::Glyph::Star, QRectF(badge).adjusted(9, 9, -9, -9), kAmber);

        const int left = badge.right() + 14;
        const int right = r.right() - 16;
        p.setFont(small);
        const QFontMetrics smallFm(small);
        // The age is measured first because it is drawn whole and the chat label gets what is
        // left. In a row 400 wide, left is 69 and right is 383; an age 30 wide leaves the label
        // 383 - 30 - 8 - 69 = 276 pixels.
        const int ageWidth = smallFm.horizontalAdvance(row.age);
        p.setPen(ui::Style::secondaryText(pal));
        p.drawText(QRect(right - ageWidth, r.top() + 12, ageWidth, 20),
                   Qt::AlignRight | Qt::AlignVCenter, row.age);
        p.setFont(bold);
        p.setPen(ui::Style::onSurface(pal));
        const QFontMetrics boldFm(bold);
        p.drawText(QRect(left, r.top() + 12, right - ageWidth - 8 - left, 20),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   boldFm.elidedText(ui::shownText(row.chatLabel), Qt::ElideRight,
                                     right - ageWidth - 8 - left));
        p.setFont(sender);
        p.setPen(colours.accent);
        p.drawText(QRect(left, r.top() + 32, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(sender).elidedText(ui::shownText(row.senderLabel), Qt::ElideRight,
                                                   right - left));
        p.setFont(body);
        p.setPen(ui::Style::onSurface(pal));
        drawLines(p, row.preview, QRect(left, r.top() + 48, right - left, 34), 2);
        // A divider separates two rows, so the last one has none.
        if (i + 1 < rows_.size()) {
            p.setPen(QPen(ui::Style::divider(pal), 1));
            p.drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
        }
    }
    emit framePainted();
}
