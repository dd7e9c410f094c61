/*
 * Paints the shared strokes on a letterboxed board above a toolbar and turns left-button drags
 * into new strokes. Mouse positions go to the pen relative to the board's corner, and strokes the
 * pen finishes leave through strokeDone. The view does not add them to its own list: they appear
 * once the owner passes them back through setStrokes(). Whether drawing is allowed decides both
 * what the toolbar holds and whether a press starts a line.
 */
#include "features/room/whiteboard_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "ui/button.h"
#include "ui/plain_text.h"

namespace {

// The board's area, the toolbar's position and the letterbox fill all subtract this height, so
// they have to change together.
constexpr int kToolbarHeight = 48;
constexpr int kSwatch = 26;
const QColor kLetterbox(0x26, 0x2A, 0x2E);

// Points are fractions of the board and scale with it, while the line width is used as given and
// stays the same on a small or a large board. On a 1600x900 board, (0.5, 0.5) lies 800 right of
// and 450 below its corner.
void drawLine(QPainter& painter, const QList<QPointF>& points, QColor color, double width,
              QRectF board) {
    if (points.size() < 2) return;
    const auto at = [&board](QPointF p) {
        return QPointF(board.left() + p.x() * board.width(), board.top() + p.y() * board.height());
    };
    QPainterPath path(at(points[0]));
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(at(points[i]));
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace

WhiteboardView::WhiteboardView(QWidget* parent)
    : QWidget(parent),
      toolbar_(new QWidget(this)),
      tools_(new QHBoxLayout(toolbar_)),
      pen_([this](const WhiteboardStroke& stroke) { emit strokeDone(stroke); }) {
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // black set below would not show.
    toolbar_->setAutoFillBackground(true);
    QPalette dark = toolbar_->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    toolbar_->setPalette(dark);
    tools_->setContentsMargins(12, 6, 12, 6);
    rebuildToolbar();
}

QRect WhiteboardView::boardRect() const {
    // The height is held at 0 or more because the view can be lower than its toolbar; the board is
    // then empty.
    return WhiteboardPen::fitBoard(QRect(0, 0, width(), std::max(0, height() - kToolbarHeight)));
}

void WhiteboardView::setStrokes(const QList<WhiteboardStroke>& strokes) {
    strokes_ = strokes;
    update();
}

void WhiteboardView::setCanDraw(bool canDraw) {
    // An unchanged value returns early, so repeated calls do not rebuild the toolbar.
    if (canDraw_ == canDraw) return;
    canDraw_ = canDraw;
    // Losing the right to draw hands on what has been drawn so far, if it has at least two points.
    if (!canDraw) pen_.end();
    rebuildToolbar();
}

void WhiteboardView::rebuildToolbar() {
    // takeAt() gives up the layout item but leaves its widget alive, so both are deleted. A
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = tools_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (canDraw_) {
        for (const quint32 color : WhiteboardPen::kPalette) {
            auto* swatch = new QToolButton(toolbar_);
            swatch->setFixedSize(kSwatch, kSwatch);
            // The highlight is fixed when the swatch is made, so a new colour shows as chosen only
            // after a rebuild. The chosen swatch gets a white 3px border, the others a faint 1px
            // one.
            const bool chosen = pen_.color() == color;
            swatch->setStyleSheet(
                QStringLiteral(
                    "QToolButton { background: %1; border-radius: %2px; border: %3px solid %4; }")
                    .arg(QColor::fromRgba(color).name())
                    .arg(kSwatch / 2)
                    .arg(chosen ? 3 : 1)
                    .arg(chosen ? QStringLiteral("white")
                                : QStringLiteral("rgba(255,255,255,60)")));
            connect(swatch, &QToolButton::clicked, this, [this, color] {
                pen_.setColor(color);
                rebuildToolbar();
            });
            tools_->addWidget(swatch);
        }
        tools_->addStretch();
        auto* clear = new ui::Button(QStringLiteral("Clear"), ui::Button::Kind::Text, toolbar_);
        clear->setToolTip(QStringLiteral("Clear"));
        clear->setAccent(Qt::white);  // the toolbar is black
        connect(clear, &QAbstractButton::clicked, this, &WhiteboardView::clearRequested);
        tools_->addWidget(clear);
        auto* close = new ui::Button(QStringLiteral("Close"), ui::Button::Kind::Text, toolbar_);
        close->setAccent(Qt::white);
        connect(close, &QAbstractButton::clicked, this, &WhiteboardView::closeRequested);
        tools_->addWidget(close);
    } else {
        auto* label = new ui::PlainLabel(QStringLiteral("Whiteboard · view only"), toolbar_);
        tools_->addWidget(label);
        tools_->addStretch();
    }
}

void WhiteboardView::resizeEvent(QResizeEvent*) {
    toolbar_->setGeometry(0, height() - kToolbarHeight, width(), kToolbarHeight);
    // The pen divides positions by this size. If it were not renewed at each resize, new points
    // would land away from the pointer.
    pen_.setBoardSize(boardRect().size());
}

void WhiteboardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width(), std::max(0, height() - kToolbarHeight)), kLetterbox);
    const QRect board = boardRect();
    painter.fillRect(board, Qt::white);
    // Keeps the thickness of a line drawn along the edge from spilling onto the letterbox.
    painter.setClipRect(board);
    for (const WhiteboardStroke& s : strokes_)
        drawLine(painter, s.points, QColor::fromRgba(s.color), s.width, board);
    // The line still being drawn is not in strokes_ yet, so it is painted separately, on top of
    // the others.
    drawLine(painter, pen_.points(), QColor::fromRgba(pen_.color()), WhiteboardPen::kWidth, board);
}

void WhiteboardView::mousePressEvent(QMouseEvent* event) {
    // A line must start on the board, but once started it may leave it: later moves are not
    // tested, and the pen clamps them to the edge.
    if (!canDraw_ || event->button() != Qt::LeftButton ||
        !boardRect().contains(event->position().toPoint()))
        return;
    drawing_ = true;
    // In a 1000x448 view the board is 711x400 with its left edge at 144, so a press at x = 500
    // reaches the pen as 356, about 0.5 of the width.
    pen_.add(event->position() - boardRect().topLeft());
    update();
}

void WhiteboardView::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_) return;
    pen_.add(event->position() - boardRect().topLeft());
    update();
}

void WhiteboardView::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button during the drag does not end the line.
    if (!drawing_ || event->button() != Qt::LeftButton) return;
    drawing_ = false;
    pen_.end();
    update();
}
