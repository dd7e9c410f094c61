/*
 * Lays out one square cell per message in a scrolling grid and reports which one was clicked.
 * setMessages() rebuilds all the cells and layoutCells() places them, again after each resize.
 * Cells stand in message order, and a message without a usable picture still gets an icon cell, so
 * the index in activated() is also the message's index in the list last set.
 */
#include "features/viewers/media_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "backend/backend.h"
#include "backend/storage.h"
#include "ui/glyphs.h"
#include "ui/network_image_view.h"
#include "ui/style.h"

namespace {

const QColor kCellFill(0, 0, 0, 20);

// An icon centred on the cell's faint fill.
class IconCell final : public QWidget {
public:
    IconCell(std::function<void(QPainter&, const QRectF&)> paintIcon, QWidget* parent)
        : QWidget(parent), paintIcon_(std::move(paintIcon)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), kCellFill);
        // A cell of 100 by 100 gets an icon of 36, starting 32 from the left and top.
        const qreal side = std::min(width(), height()) * 0.36;
        paintIcon_(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paintIcon_;
};

QWidget* filmCell(QWidget* parent) {
    return new IconCell(
        [](QPainter& p, const QRectF& box) {
            ui::Glyphs::paint(p, ui::Glyph::Film, box, ui::Style::current().brand);
        },
        parent);
}

QWidget* brokenCell(QWidget* parent) {
    return new IconCell(
        [](QPainter& p, const QRectF& box) {
            ui::Glyphs::paint(p, ui::Glyph::BrokenImage, box, QColor(0x9e, 0x9e, 0x9e));
        },
        parent);
}

}  // namespace

MediaGrid::MediaGrid(QWidget* parent)
    : QScrollArea(parent),
      storage_(backend::Backend::instance().storage()),
      canvas_(new QWidget(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(canvas_);
    // layoutCells() sizes the canvas itself; its height must be able to exceed the viewport's for
    // the grid to scroll.
    setWidgetResizable(false);
}

QString MediaGrid::imageUrlOf(const FsMessage& message) {
    // A video's attachment is the film itself, so only its thumbnail can serve as a picture.
    if (message.type == FsMsgType::Video) return message.thumbnailUrl.value_or(QString());
    return message.attachmentUrl.value_or(QString());
}

void MediaGrid::setMessages(const QList<FsMessage>& messages) {
    qDeleteAll(cells_);
    cells_.clear();
    for (const FsMessage& m : messages) {
        const QString url = imageUrlOf(m);
        const bool video = m.type == FsMsgType::Video;
        QWidget* cell = nullptr;
        // Pictures come only from this program's storage, as in the bubbles: a message may name
        // a local file or any address.
        if (url.isEmpty() || !storage_.isStorageUrl(url)) {
            // A video whose thumbnail is absent or refused still shows the film icon if it has an
            // attachment URL; everything else here shows the broken image.
            cell = video && !m.attachmentUrl.value_or(QString()).isEmpty() ? filmCell(canvas_)
                                                                           : brokenCell(canvas_);
        } else {
            auto* image = new ui::NetworkImageView(canvas_);
            image->setFit(ui::NetworkImageView::Fit::Cover);
            // A picture that cannot be shown falls back to the film icon, as videos do.
            image->setErrorWidget(filmCell(image));
            image->setUrl(QUrl(url));
            cell = image;
        }
        cell->setCursor(Qt::PointingHandCursor);
        cell->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until shown, as happens
        // when messages are set again.
        cell->show();
        cells_.append(cell);
    }
    layoutCells();
}

bool MediaGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The pointer is only compared with the cells. Other watched objects give -1 and go on to
        // the base class, which needs its own filter to follow the canvas's size.
        const int index = int(cells_.indexOf(static_cast<QWidget*>(watched)));
        if (index >= 0) {
            emit activated(index);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void MediaGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutCells();
}

void MediaGrid::layoutCells() {
    const int width = viewport()->width();
    // With 3 columns and a gap of 4, say, a width of 316 gives a side of (316 - 16) / 3 = 100.
    // Seven cells then need (7 + 2) / 3 = 3 rows, and cell 4 lies at column 1, row 1, so x and y
    // are both 108. The minimum of 1 keeps the side positive in a very narrow viewport.
    const int side = std::max(1, (width - kGap * (kColumns + 1)) / kColumns);
    const int rows = int((cells_.size() + kColumns - 1) / kColumns);
    canvas_->resize(width, kGap + rows * (side + kGap));
    for (int i = 0; i < cells_.size(); ++i) {
        cells_[i]->setGeometry(kGap + (i % kColumns) * (side + kGap),
                               kGap + (i / kColumns) * (side + kGap), side, side);
    }
}
