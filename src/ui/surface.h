#pragma once

#include <QWidget>

namespace ui {

// A panel painted in the palette's surface colour with rounded corners: the card of a
// dialog, the body of a sheet or drawer.
class Surface final : public QWidget {
    Q_OBJECT
public:
    enum Corner { TopLeft = 1, TopRight = 2, BottomRight = 4, BottomLeft = 8, All = 15 };

    explicit Surface(int radius, int corners = All, QWidget* parent = nullptr);

    void setRadius(int radius);
    void setCorners(int corners);
    // Draws nothing: the content paints its own card (a transparent sheet).
    void setTransparent(bool transparent);
    [[nodiscard]] int radius() const { return radius_; }
    [[nodiscard]] int corners() const { return corners_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
    int corners_;
    bool transparent_ = false;
};

}  // namespace ui
