#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include "ui/glyphs.h"

class QVBoxLayout;

// The Links and Docs tabs: rows of an accent icon, one line of text and a date, with
// dividers; a tap tells which row.
class MediaRowList final : public QScrollArea {
    Q_OBJECT
public:
    struct Row {
        ui::Glyph icon = ui::Glyph::File;
        QString title;
        QString subtitle;
    };

    explicit MediaRowList(QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows);
    [[nodiscard]] int rowCount() const { return int(rows_.size()); }
    [[nodiscard]] Row row(int index) const { return shown_.value(index); }
    // Presses row `index` (tests).
    void activate(int index);

signals:
    void activated(int index);

private:
    QWidget* canvas_;
    QVBoxLayout* column_;
    QList<QWidget*> rows_;
    QList<Row> shown_;
};
