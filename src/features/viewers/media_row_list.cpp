/*
 * Turns a list of rows into a scrolling column of painted buttons and reports which one was
 * clicked. setRows rebuilds the whole column, and each button carries its position out through
 * activated; activate presses a button from code, so it takes the same path as a mouse click.
 * rows_ and shown_ are replaced together, so one index fits both.
 */
#include "features/viewers/media_row_list.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kRowHeight = 64;
constexpr int kIconSize = 24;

// One painted row: icon, title (one line, elided) over the date, divider below.
class RowButton final : public QAbstractButton {
public:
    RowButton(MediaRowList::Row row, QWidget* parent)
        : QAbstractButton(parent), row_(std::move(row)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRowHeight);
        setToolTip(ui::plainToolTip(row_.title));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
        ui::Glyphs::paint(p, row_.icon,
                          QRectF(16, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                          ui::Style::current().brand);
        // Text starts at 16 + 24 + 16 = 56, and so does the divider. In a row 400 wide the box is
        // 400 - 56 - 16 = 328 wide and 64 - 20 = 44 high.
        const int left = 16 + kIconSize + 16;
        const QRect textBox(left, 10, width() - left - 16, height() - 20);
        const QFont titleFont = ui::Style::font(15);
        p.setFont(titleFont);
        p.setPen(ui::Style::onSurface(palette()));
        p.drawText(textBox, Qt::AlignTop | Qt::AlignLeft,
                   QFontMetrics(titleFont).elidedText(ui::shownText(row_.title), Qt::ElideRight,
                                                      textBox.width()));
        p.setFont(ui::Style::font(12));
        p.setPen(ui::Style::secondaryText(palette()));
        p.drawText(textBox, Qt::AlignBottom | Qt::AlignLeft, row_.subtitle);
        p.fillRect(QRect(left, height() - 1, width() - left, 1), ui::Style::divider(palette()));
    }

private:
    MediaRowList::Row row_;
};

}  // namespace

MediaRowList::MediaRowList(QWidget* parent)
    : QScrollArea(parent), canvas_(new QWidget(this)), column_(new QVBoxLayout(canvas_)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Stays the last item, because setRows inserts row i at position i, in front of it. With few
    // rows it takes the spare height and keeps them at the top.
    column_->addStretch(1);
    setWidget(canvas_);
}

void MediaRowList::setRows(const QList<Row>& rows) {
    qDeleteAll(rows_);
    rows_.clear();
    shown_ = rows;
    for (int i = 0; i < rows.size(); ++i) {
        auto* button = new RowButton(rows[i], canvas_);
        connect(button, &QAbstractButton::clicked, this, [this, i] { emit activated(i); });
        column_->insertWidget(i, button);
        rows_.append(button);
    }
}

void MediaRowList::activate(int index) {
    // An index outside the list is ignored. The cast holds because setRows puts only RowButton
    // objects in rows_.
    if (index >= 0 && index < rows_.size()) static_cast<QAbstractButton*>(rows_[index])->click();
}
