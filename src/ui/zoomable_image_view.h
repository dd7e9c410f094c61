#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace ui {

// An image fitted into the view that can be zoomed (wheel, pinch, double click, + and -)
// from the fitted size up to four times it, and panned by dragging while zoomed.
class ZoomableImageView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 4.0;

    explicit ZoomableImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    [[nodiscard]] const QImage& image() const { return image_; }

    // 1 is the fitted size.
    [[nodiscard]] double zoom() const { return zoom_; }
    // Zooms around `anchor` (view coordinates; the centre when absent), within 1 to 4.
    void setZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void resetZoom();
    // Moves the zoomed image; it never leaves a gap at an edge it overflows.
    void panBy(QPointF delta);

    // View pixels per image pixel at zoom 1.
    [[nodiscard]] double fitScale() const;
    // Where the image is drawn, in view coordinates.
    [[nodiscard]] QRectF imageRect() const;

    [[nodiscard]] QSize sizeHint() const override { return {640, 480}; }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void clampPan();

    QImage image_;
    double zoom_ = 1.0;
    QPointF pan_;  // offset of the image centre from the view centre
    std::optional<QPointF> dragFrom_;
};

}  // namespace ui
