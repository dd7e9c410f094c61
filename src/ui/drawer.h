#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "ui/overlay.h"

namespace ui {

class Surface;

// A full-height side panel over the top page (the narrow layout's navigation drawer).
// Its entries close it with Navigator::pop() before they navigate.
class Drawer final : public Overlay {
    Q_OBJECT
public:
    enum class Side { Left, Right };

    explicit Drawer(QWidget* content, Side side = Side::Left, QWidget* parent = nullptr);

    static QCoro::Task<QVariant> show(QWidget* context, QWidget* content, Side side = Side::Left);

    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] Side side() const { return side_; }
    [[nodiscard]] int panelWidth() const;

protected:
    void layoutPanel(double shown) override;
    [[nodiscard]] QRect panelRect() const override;
    [[nodiscard]] int panelRadius() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Side side_;
    Surface* panel_;
    QWidget* content_;
    double dragOffset_ = 0;  // pixels pushed back towards the edge
    std::optional<double> pressX_;
    double lastX_ = 0;
};

}  // namespace ui
