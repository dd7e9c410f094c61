#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/glyphs.h"

class ListEntryButton;

struct SheetEntry final {
    QString title;
    QString subtitle;
    ui::Glyph icon;
    bool destructive = false;
};

// The content of a row's action sheet: a compact header (title in bold, a line below it), a
// divider and the entries. An entry closes the sheet with its index.
class ActionSheet final : public QWidget {
    Q_OBJECT
public:
    ActionSheet(const QString& title, const QString& subtitle, const QList<SheetEntry>& entries,
                QWidget* parent = nullptr);

    [[nodiscard]] ListEntryButton* entry(int index) const { return entries_.value(index); }
    [[nodiscard]] int entryCount() const { return int(entries_.size()); }

    // Opens the sheet over the navigator of `context`; the chosen entry's index, none when the
    // sheet was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<int>> choose(QWidget* context, QString title,
                                                                QString subtitle,
                                                                QList<SheetEntry> entries);

private:
    QList<ListEntryButton*> entries_;
};
