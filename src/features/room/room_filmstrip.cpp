/*
 * Keeps a row of tiles in step with a list of specs. Tiles whose key is still listed are reused
 * with the new spec, missing ones are created and the rest dropped. The tiles are then positioned
 * by hand on an inner widget, whose width gives the scroll area its range.
 */
#include "features/room/room_filmstrip.h"

#include <QHash>

namespace {

constexpr int kGap = 4;

}  // namespace

RoomFilmstrip::RoomFilmstrip(QWidget* parent) : QScrollArea(parent), strip_(new QWidget) {
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    strip_->setStyleSheet(QStringLiteral("background: black;"));
    setWidget(strip_);
    setWidgetResizable(false);
    hide();
}

void RoomFilmstrip::setTiles(const QList<TileSpec>& specs) {
    QHash<QString, RoomTile*> old;
    for (RoomTile* t : std::as_const(tiles_)) old.insert(t->spec().key, t);
    QList<RoomTile*> next;
    for (const TileSpec& spec : specs) {
        // Taking the tile out of the hash leaves there, after the loop, just the tiles whose key
        // is gone. An unknown key yields null.
        RoomTile* tile = old.take(spec.key);
        if (!tile) {
            tile = new RoomTile(strip_);
            tile->show();
        }
        tile->setSpec(spec);
        next << tile;
    }
    // Deferred, so a tile that is still handling an event is not destroyed under it.
    for (RoomTile* gone : std::as_const(old)) gone->deleteLater();
    tiles_ = next;
    setVisible(!tiles_.isEmpty());
    place();
}

void RoomFilmstrip::place() {
    const int h = kHeight - 2 * kGap;
    // Each tile advances by 124 pixels, so the third starts at 4 + 2 * 124 = 252. Three tiles make
    // the strip 4 + 3 * 124 = 376 wide, with a gap at both ends.
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setGeometry(kGap + i * (kTileWidth + kGap), kGap, kTileWidth, h);
    strip_->resize(kGap + int(tiles_.size()) * (kTileWidth + kGap), kHeight);
}
