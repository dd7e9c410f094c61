#pragma once

#include <QFont>

// The conversation's fonts: the theme's family with the colour emoji font behind it, at
// the pixel sizes of the bubbles (half pixels rounded).
class ChatFonts final {
public:
    ChatFonts() = delete;
    [[nodiscard]] static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal,
                                    bool italic = false);
};
