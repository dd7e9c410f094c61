#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/glyph.h"

class QLabel;
class QHBoxLayout;

// One settings row: an icon, a semi-bold title, an optional grey subtitle and something at
// the right (a chevron, a swatch, a switch). A click runs the row's action.
class SettingsTile final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsTile(std::optional<ui::Glyph> glyph, const QString& title, const QString& subtitle = {},
                 QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    void setTitle(const QString& title);
    void setGlyph(ui::Glyph glyph);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    // Icon and title in the danger colour.
    void setDestructive(bool destructive);
    // The icon in the palette's disabled colour instead of the accent.
    void setMuted(bool muted);
    void setChevron(bool chevron);
    // A widget at the right (the tile takes it); replaces the chevron.
    void setTrailing(QWidget* trailing);
    void setSubtitlePixelSize(qreal size);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColors();

    std::optional<ui::Glyph> glyph_;
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* row_;
    QWidget* trailing_ = nullptr;
    bool destructive_ = false;
    bool muted_ = false;
    bool chevron_ = false;
    bool hovered_ = false;
};
