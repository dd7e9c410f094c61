#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace ui {

// A thin strip along the left edge of a page: dragging from it to the right opens the
// drawer that `makeContent` builds. It is how the narrow layout's drawer opens, since its
// app bar has no button for it. The page owns the strip.
class DrawerEdgeSwipe final : public QWidget {
    Q_OBJECT
public:
    DrawerEdgeSwipe(QWidget* page, std::function<QWidget*()> makeContent);

    void setEnabledForLayout(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openDrawer();

    std::function<QWidget*()> makeContent_;
    std::optional<double> pressX_;
};

}  // namespace ui
