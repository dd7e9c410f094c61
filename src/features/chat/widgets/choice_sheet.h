#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/glyphs.h"

class ListEntryButton;

struct ChoiceEntry final {
    ui::Glyph icon;
    QString title;
    bool destructive = false;
    bool dividerBefore = false;
};

// The conversation's small sheets (the message menu, the mute durations): an optional
// heading and a column of entries; an entry closes the sheet with its index.
class ChoiceSheet final : public QWidget {
    Q_OBJECT
public:
    ChoiceSheet(const QString& heading, const QList<ChoiceEntry>& entries,
                QWidget* parent = nullptr);

    [[nodiscard]] ListEntryButton* entry(int index) const { return entries_.value(index); }
    [[nodiscard]] int entryCount() const { return int(entries_.size()); }

    // The chosen entry's index; none when the sheet was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<int>> choose(QWidget* context, QString heading,
                                                                QList<ChoiceEntry> entries);

private:
    QList<ListEntryButton*> entries_;
};
