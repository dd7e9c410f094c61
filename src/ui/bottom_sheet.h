#pragma once

#include <qcoro/qcorotask.h>

#include <QPointF>
#include <optional>

#include "ui/overlay.h"

class QScrollArea;

namespace ui {

class Surface;

// The share of the window's height a draggable sheet opens at and moves between.
struct SheetExtent final {
    double initial = 0.5;
    double min = 0.25;
    double max = 1.0;
};

struct SheetOptions final {
    bool dragHandle = true;
    // No panel of its own: only the content's card is seen.
    bool transparent = false;
    // May take the window's whole height; otherwise a sheet sized by its content stops at
    // 9/16 of it.
    bool fullHeight = false;
    // A fixed share of the window's height (0: the content's own height).
    double heightFraction = 0;
    // Dragged between a minimum and a maximum share; pulled below the minimum, it closes.
    std::optional<SheetExtent> draggable;
    bool dismissible = true;
    int maxWidth = 640;
};

// A modal sheet rising from the bottom edge over the top page, answering with the value
// it is closed with (Navigator::pop(value) from inside its content, or close(value)).
class BottomSheet final : public Overlay {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* content, SheetOptions options = {}, QWidget* parent = nullptr);

    // Opens a sheet over the navigator of `context` and awaits its result.
    static QCoro::Task<QVariant> show(QWidget* context, QWidget* content,
                                      SheetOptions options = {});

    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] const SheetOptions& options() const { return options_; }
    // The sheet's height as a share of the window's.
    [[nodiscard]] double extent() const;
    // Moves a draggable sheet; the share is kept between its minimum and maximum.
    void setExtent(double share);

    // A drag of the sheet by `dy` pixels (downwards positive), as the pointer does it;
    // release() settles it: back into range, or closed when pulled down far enough.
    void dragBy(double dy);
    void release(double velocityDown = 0);

    // Snack bars rise above the sheet: its buttons sit where a bar would.
    [[nodiscard]] std::optional<int> barClearTop() const override;

protected:
    void layoutPanel(double shown) override;
    [[nodiscard]] QRect panelRect() const override;
    [[nodiscard]] int panelRadius() const override;
    [[nodiscard]] bool panelCastsShadow() const override { return !options_.transparent; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] int naturalHeight() const;

    SheetOptions options_;
    Surface* panel_;
    QWidget* content_;
    QScrollArea* scroll_ = nullptr;  // sheets sized by their content
    double extent_ = 0;              // draggable sheets
    double dragOffset_ = 0;          // other sheets: pixels pulled down
    std::optional<QPointF> pressAt_;
    double lastY_ = 0;
    qint64 lastMoveMs_ = 0;
    double velocity_ = 0;
};

}  // namespace ui
