#pragma once

#include <QWidget>

#include "ui/glyph.h"

// One entry of the location sheet: a bordered row with the icon in a tinted square, the
// title over a grey subtitle, and a chevron, or a small progress mark while busy. Clicks
// count only while it is not busy.
class LocationTile final : public QWidget {
    Q_OBJECT
public:
    LocationTile(ui::Glyph icon, QString title, QString subtitle, QWidget* parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] QSize sizeHint() const override { return {360, 64}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ui::Glyph icon_;
    QString title_;
    QString subtitle_;
    bool busy_ = false;
};
