/*
 * Builds a column of buttons and waits for one to be picked. choose() shows the column in a bottom
 * sheet and suspends; a click finds the enclosing overlay and closes it with the button's index.
 * That index comes back as the result that resumes choose().
 */
#include "features/chat/widgets/choice_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "features/home/list_entry_button.h"
#include "ui/bottom_sheet.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/style.h"

ChoiceSheet::ChoiceSheet(const QString& heading, const QList<ChoiceEntry>& entries, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("choice_sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    if (!heading.isEmpty()) {
        auto* title = new ui::PlainLabel(heading, this);
        title->setObjectName(QStringLiteral("sheet_title"));
        title->setFont(ui::Style::font(16, QFont::Bold));
        title->setContentsMargins(20, 2, 20, 10);
        column->addWidget(title);
    }
    for (int i = 0; i < entries.size(); ++i) {
        const ChoiceEntry& e = entries[i];
        // The rule goes into the layout but not into entries_, so dividers do not shift the
        // indexes.
        if (e.dividerBefore) {
            auto* rule = new QFrame(this);
            rule->setFrameShape(QFrame::HLine);
            column->addWidget(rule);
        }
        auto* button = new ListEntryButton(e.icon, e.title, QString(), this);
        button->setDestructive(e.destructive);
        // The index is captured by value, as the loop is long over when a click comes.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(i);
        });
        entries_.append(button);
        column->addWidget(button);
    }
}

QCoro::Task<std::optional<int>> ChoiceSheet::choose(QWidget* context, QString heading,
                                                    QList<ChoiceEntry> entries) {
    auto* content = new ChoiceSheet(heading, entries);
    const QVariant result = co_await ui::BottomSheet::show(context, content);
    // Index 0 is a real choice and toInt() also gives 0 for an invalid QVariant, so validity has
    // to be tested first.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toInt();
}
