#pragma once

#include <QAbstractButton>
#include <optional>

#include "features/home/home_icons.h"

// A round, borderless button around one of the home screen's icons (app bar actions, row
// buttons).
class HomeIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit HomeIconButton(HomeIcon icon, const QString& tooltip = {}, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setDiameter(int diameter);
    [[nodiscard]] HomeIcon homeIcon() const { return icon_; }
    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HomeIcon icon_;
    std::optional<QColor> color_;
    int diameter_ = 40;
    bool hovered_ = false;
};
