#pragma once

#include <QList>
#include <QWidget>

#include "features/room/whiteboard_pen.h"
#include "features/room/whiteboard_stroke.h"

class QHBoxLayout;
class QLabel;

// The shared board: the strokes on white and, under them, a black toolbar with the pen's
// colours, "Clear" and "Close" for those who may draw, "Whiteboard · view only" for the
// others. Takes the strokes and emits what the user did.
class WhiteboardView final : public QWidget {
    Q_OBJECT
public:
    explicit WhiteboardView(QWidget* parent = nullptr);

    void setStrokes(const QList<WhiteboardStroke>& strokes);
    void setCanDraw(bool canDraw);
    [[nodiscard]] bool canDraw() const { return canDraw_; }
    [[nodiscard]] const WhiteboardPen& pen() const { return pen_; }
    // The board itself: the largest rectangle of the board's shape in the space above the
    // toolbar, letterboxed in it.
    [[nodiscard]] QRect boardRect() const;

signals:
    void strokeDone(const WhiteboardStroke& stroke);
    void clearRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildToolbar();

    QWidget* toolbar_;
    QHBoxLayout* tools_;
    QList<WhiteboardStroke> strokes_;
    WhiteboardPen pen_;
    bool canDraw_ = false;
    bool drawing_ = false;
};
