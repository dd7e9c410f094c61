/*
 * Keeps a row-by-row grid of tiles: setTiles() matches specs to existing tiles by key and place()
 * gives out the cells, as it does again on a resize.
 */
#include "features/room/participant_grid.h"

#include <QHash>

#include "features/room/room_layout_plan.h"

namespace {

constexpr int kGap = 4;

}  // namespace

ParticipantGrid::ParticipantGrid(QWidget* parent) : QWidget(parent) {}

void ParticipantGrid::setTiles(const QList<TileSpec>& specs) {
    QHash<QString, RoomTile*> old;
    for (RoomTile* t : tiles_) old.insert(t->spec().key, t);
    QList<RoomTile*> next;
    for (const TileSpec& spec : specs) {
        // take() removes the match and gives null for an unknown key, so what is left in old after
        // the loop has no spec and is deleted.
        RoomTile* tile = old.take(spec.key);
        if (!tile) {
            tile = new RoomTile(this);
            tile->show();
        }
        tile->setSpec(spec);
        next << tile;
    }
    for (RoomTile* gone : std::as_const(old)) gone->deleteLater();
    tiles_ = next;
    place();
}

void ParticipantGrid::resizeEvent(QResizeEvent*) {
    place();
}

void ParticipantGrid::place() {
    const room_layout::GridShape shape = room_layout::gridShape(int(tiles_.size()));
    if (shape.rows == 0) return;
    // The gaps come off first: 404 px with two columns gives (404 - 4) / 2 = 200, and the second
    // column starts at 204.
    const int cellW = (width() - kGap * (shape.columns - 1)) / shape.columns;
    const int cellH = (height() - kGap * (shape.rows - 1)) / shape.rows;
    for (int i = 0; i < tiles_.size(); ++i) {
        const int row = i / shape.columns;
        const int column = i % shape.columns;
        tiles_[i]->setGeometry(column * (cellW + kGap), row * (cellH + kGap), cellW, cellH);
    }
}
