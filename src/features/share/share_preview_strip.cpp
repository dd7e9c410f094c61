/*
 * Shows the shared files as one row of fixed-size tiles that scrolls sideways, built once in the
 * constructor. A file whose MIME type begins with "image/" goes to imageTile(), any other to
 * fileTile(); both start from roundedTile() and carry the absolute path as tooltip. Without files
 * the strip shrinks to zero height and hides before any child is made.
 */
#include "features/share/share_preview_strip.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kImageTile = 76;
constexpr int kFileTile = 160;

QWidget* roundedTile(QWidget* parent, int width) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("share_tile"));
    // The 24 is the row's upper and lower margin of 12 each, so a tile is 100 - 24 = 76 high and a
    // picture tile is a square of 76 by 76.
    tile->setFixedSize(width, SharePreviewStrip::kHeight - 24);
    // A plain child widget paints no background by itself; this makes it fill with the Window
    // colour set below.
    tile->setAutoFillBackground(true);
    QPalette pal = tile->palette();
    pal.setColor(QPalette::Window, ui::Style::subtleFill(parent->palette()));
    tile->setPalette(pal);
    tile->setToolTip(QString());
    return tile;
}

QWidget* imageTile(const IncomingShareFile& file, QWidget* parent) {
    QWidget* tile = roundedTile(parent, kImageTile);
    tile->setToolTip(QFileInfo(file.path).absoluteFilePath());
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    QImageReader reader(file.path);
    // Turns the picture as its stored orientation says, so that a photo taken sideways stands
    // upright.
    reader.setAutoTransform(true);
    // Only regular files are opened: a device or a pipe would never finish.
    const QFileInfo info(file.path);
    QImage picture;
    if (info.isFile() && info.isReadable()) {
        const QSize size = reader.size();
        // Decodes straight to about twice the tile, which keeps large photos cheap: 4000 by 2000
        // has to cover 152 by 152 and is read as 304 by 152. The box is square, so the result
        // still covers it after a quarter turn. A picture whose size is not known beforehand is
        // decoded in full.
        if (size.isValid())
            reader.setScaledSize(size.scaled(kImageTile * 2, (SharePreviewStrip::kHeight - 24) * 2,
                                             Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
    }
    // One test covers every failure: not a regular file, not readable, or not decodable. The tile
    // then shows a glyph, so the file still counts.
    if (picture.isNull()) {
        column->addWidget(new ui::GlyphView(ui::Glyph::Image, 32,
                                            ui::Style::secondaryText(parent->palette()), tile),
                          0, Qt::AlignCenter);
        return tile;
    }
    auto* label = new ui::PlainLabel(tile);
    const QSize box(kImageTile, SharePreviewStrip::kHeight - 24);
    // Scaled until it covers the tile, then cut from the top left corner: 304 by 152 becomes 152
    // by 76, of which the left 76 columns stay.
    label->setPixmap(QPixmap::fromImage(
        picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), box))));
    column->addWidget(label);
    return tile;
}

QWidget* fileTile(const IncomingShareFile& file, QWidget* parent) {
    QWidget* tile = roundedTile(parent, kFileTile);
    const QString fullPath = QFileInfo(file.path).absoluteFilePath();
    tile->setToolTip(fullPath);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(1);
    column->addWidget(
        new ui::GlyphView(ui::Glyph::File, 18, ui::Style::secondaryText(parent->palette()), tile));
    auto* name = new ui::PlainLabel(file.name, tile);
    name->setFont(ui::Style::font(12, QFont::DemiBold));
    // A file name is shown letter by letter, so one that holds HTML is not rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    // Room for two lines; a longer name is cut off below them.
    name->setMaximumHeight(name->fontMetrics().height() * 2);
    column->addWidget(name);
    auto* path = new ui::PlainLabel(tile);
    path->setObjectName(QStringLiteral("share_tile_path"));
    path->setFont(ui::Style::font(10));
    path->setTextFormat(Qt::PlainText);
    // The width is the tile less its side margins, 160 - 16 = 144. The font must be set before,
    // because the cut is measured with it. Cutting the middle keeps both the start of the path and
    // the file name.
    path->setText(path->fontMetrics().elidedText(fullPath, Qt::ElideMiddle, kFileTile - 16));
    path->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(path);
    auto* mime = new ui::PlainLabel(file.mimeType.value_or(QStringLiteral("file")), tile);
    mime->setFont(ui::Style::font(10));
    mime->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(mime);
    return tile;
}

}  // namespace

SharePreviewStrip::SharePreviewStrip(const QList<IncomingShareFile>& files, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("share_preview_strip"));
    if (files.isEmpty()) {
        setFixedHeight(0);
        hide();
        return;
    }
    setFixedHeight(kHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget grow to the strip's width when the tiles need less; the stretch at the
    // end of the row then keeps them at the left.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    for (const IncomingShareFile& f : files) {
        // The image test is the MIME type as given.
        const bool image = f.mimeType.value_or(QString()).startsWith(QLatin1String("image/"));
        row->addWidget(image ? imageTile(f, inner) : fileTile(f, inner));
        ++tiles_;
    }
    row->addStretch(1);
    // QScrollArea expects the widget to have its layout by the time it is handed over.
    scroll->setWidget(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}
