/*
 * Builds the content of an action sheet and turns the tap on an entry into a result. A tapped
 * button closes the overlay around it with the entry's index, and choose, which waits for that
 * overlay, hands the index to its caller.
 */
#include "features/home/tabs/action_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "features/home/list_entry_button.h"
#include "ui/bottom_sheet.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/style.h"

ActionSheet::ActionSheet(const QString& title, const QString& subtitle,
                         const QList<SheetEntry>& entries, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("action_sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 2, 20, 10);
    header->setSpacing(2);
    auto* heading = new ui::PlainLabel(title, this);
    heading->setObjectName(QStringLiteral("sheet_title"));
    heading->setFont(ui::Style::font(16, QFont::Bold));
    auto* line = new ui::PlainLabel(subtitle, this);
    line->setObjectName(QStringLiteral("sheet_subtitle"));
    line->setFont(ui::Style::font(13));
    line->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(heading);
    header->addWidget(line);
    column->addLayout(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    for (int i = 0; i < entries.size(); ++i) {
        const SheetEntry& e = entries[i];
        auto* button = new ListEntryButton(e.icon, e.title, e.subtitle, this);
        button->setDestructive(e.destructive);
        // The index is captured by value, so each button keeps its own position after the loop has
        // moved on. The overlay is looked up at the tap because the content is built before it is
        // shown; outside an overlay a tap does nothing.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(i);
        });
        entries_.append(button);
        column->addWidget(button);
    }
}

QCoro::Task<std::optional<int>> ActionSheet::choose(QWidget* context, QString title,
                                                    QString subtitle, QList<SheetEntry> entries) {
    auto* content = new ActionSheet(title, subtitle, entries);
    const QVariant result = co_await ui::BottomSheet::show(context, content);
    // Validity is tested, not the number, because 0 is the index of the first entry.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toInt();
}
