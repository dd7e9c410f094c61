#pragma once

#include <QAbstractButton>

#include "ui/glyphs.h"

// The tab's floating action button: a white icon on a brand-green circle. Its object name is
// the button's page-transition tag ("fab-chats", ...).
class HomeFab final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 56;

    explicit HomeFab(QWidget* parent = nullptr);
    void setIcon(ui::Glyph icon);
    [[nodiscard]] ui::Glyph glyph() const { return icon_; }
    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Glyph icon_ = ui::Glyph::Chat;
};
