#pragma once

#include <QList>
#include <QWidget>

#include "features/room/room_tile.h"

// The gallery: one tile per participant in rows of equal height, one column for one or two
// tiles and two from three on; tiles are kept by key across updates.
class ParticipantGrid final : public QWidget {
    Q_OBJECT
public:
    explicit ParticipantGrid(QWidget* parent = nullptr);

    void setTiles(const QList<TileSpec>& tiles);
    [[nodiscard]] QList<RoomTile*> tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<RoomTile*> tiles_;
};
