#pragma once

#include <QList>
#include <QScrollArea>

#include "features/room/room_tile.h"

// A horizontally scrolling strip of small tiles under the speaker or the shared screen;
// tiles are kept by key, and with no tile the strip takes no room.
class RoomFilmstrip final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    static constexpr int kTileWidth = 120;

    explicit RoomFilmstrip(QWidget* parent = nullptr);

    void setTiles(const QList<TileSpec>& tiles);
    [[nodiscard]] QList<RoomTile*> tiles() const { return tiles_; }

private:
    void place();

    QWidget* strip_;
    QList<RoomTile*> tiles_;
};
