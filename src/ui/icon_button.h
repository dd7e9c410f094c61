#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/icons.h"

namespace ui {

// A round, borderless button around one icon (app bars, the pickers' search and close).
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit IconButton(Icons::Name icon, QWidget* parent = nullptr);

    void setIconName(Icons::Name icon);
    // Draws the icon in this colour instead of the palette's text colour.
    void setColor(const QColor& color);
    void setDiameter(int diameter);

    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Icons::Name icon_;
    std::optional<QColor> color_;
    int diameter_ = 40;
    bool hovered_ = false;
};

}  // namespace ui
