#pragma once

#include <QColor>

// Colours that several of the room's pieces share.
namespace room_colors {

// The ground of the room and of a remote participant's tile.
inline const QColor kDarkGreen(0x0B, 0x2E, 0x28);
// Muted microphones in the participant lists.
inline const QColor kGrey(0x8A, 0x8F, 0x94);

}  // namespace room_colors
