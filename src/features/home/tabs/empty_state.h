#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/glyphs.h"

class QLabel;

// A centred note filling a tab: an optional icon (on a pale disc when asked), a bold line and
// a grey line. Used for the empty and error states of the home tabs.
class EmptyState final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<ui::Glyph> icon;
        std::optional<QColor> iconColor;  // default: the secondary text colour
        bool disc = false;                // the icon in a pale brand-green circle
        int iconSize = 56;
    };

    explicit EmptyState(Look look, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    QWidget* iconBox_;
    QLabel* title_;
    QLabel* text_;
};

// A spinner centred in its own page.
[[nodiscard]] QWidget* centredSpinner(QWidget* parent = nullptr);
