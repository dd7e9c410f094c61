#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/glyphs.h"

// One entry of a sheet or of the drawer: an icon, a title and an optional grey subtitle, the
// whole row taking the tap. Destructive entries draw icon and title in the danger colour.
class ListEntryButton final : public QAbstractButton {
    Q_OBJECT
public:
    ListEntryButton(ui::Glyph icon, const QString& title, const QString& subtitle = {},
                    QWidget* parent = nullptr);

    void setDestructive(bool destructive);
    void setIconColor(const QColor& color);
    void setSubtitle(const QString& subtitle);
    // A chevron at the end of the row.
    void setChevron(bool shown);
    [[nodiscard]] const QString& subtitle() const { return subtitle_; }
    [[nodiscard]] bool isDestructive() const { return destructive_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ui::Glyph icon_;
    QString subtitle_;
    bool destructive_ = false;
    std::optional<QColor> iconColor_;
    bool hovered_ = false;
    bool chevron_ = false;
};
