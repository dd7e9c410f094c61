/*
 * Shows a searchable list of contacts with tick boxes and hands the chosen ones back to whoever
 * opened the page. The contacts, the query and the selection belong to AudiencePickerState; at
 * each changed signal rebuild() throws the rows away and makes new ones from the state. A tick
 * travels the other way, from the box to the state's toggle(), and "Done" pops the page with the
 * selection as its result.
 */
#include "features/settings/audience_picker_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/settings/audience_picker_state.h"
#include "ui/app_bar.h"
#include "ui/avatar_colours.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/search_field.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kRowAvatar = 40;

// A tap anywhere on a row ticks its box, not only on the small box itself.
class RowTapTicks final : public QObject {
public:
    RowTapTicks(QCheckBox* box, QObject* parent) : QObject(parent), box_(box) {}

protected:
    // Acts on the release of the left button and lets other events through. A click on the box
    // itself is accepted by the box and does not reach the row, so it is not toggled twice.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            box_->toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox* box_;
};

QWidget* rowWidget(const PickerRow& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("AudienceRow"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(12);
    auto* avatar = new ChatAvatar(kRowAvatar, line);
    avatar->setColours(ui::avatarFill(parent->palette()), ui::avatarInk(parent->palette()));
    avatar->setLetter(row.monogram);
    if (row.avatarUrl) avatar->setUrl(*row.avatarUrl);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new ui::PlainLabel(row.title, line);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    auto* subtitle = new ui::PlainLabel(row.subtitle.value_or(QString()), line);
    subtitle->setStyleSheet(QStringLiteral("color: #888;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto* check = new QCheckBox(line);
    // The uid as object name is how rebuild() finds this box again to connect it.
    check->setObjectName(row.uid);
    // Set before rebuild() connects the box, so that showing an existing choice does not count as
    // a tick and undo it.
    check->setChecked(row.selected);
    if (ui::Style::isDark(parent->palette())) {
        // The toolkit outlines an empty box a shade darker than the page: lost on a dark one.
        QPalette boxColours = check->palette();
        boxColours.setColor(QPalette::Window, ui::Style::secondaryText(boxColours));
        check->setPalette(boxColours);
    }
    // The filter belongs to the row, as the box does, so the box pointer it holds goes away
    // together with it.
    line->installEventFilter(new RowTapTicks(check, line));
    h->addWidget(avatar);
    h->addLayout(texts, 1);
    h->addWidget(check);
    return line;
}

}  // namespace

// rows_ is laid out on list_, so list_ has to be declared before it in the class: members are
// initialised in the order of declaration, not in the order written here.
AudiencePickerScreen::AudiencePickerScreen(QStringList initial, QString title, QWidget* parent)
    : QWidget(parent),
      state_(new AudiencePickerState(std::move(initial), std::move(title), this)),
      search_(new ui::SearchField(QStringLiteral("Search contacts"), this)),
      list_(new QWidget),
      rows_(new QVBoxLayout(list_)),
      hint_(new ui::PlainLabel(this)),
      spinner_(new BusyIndicator(36, this)) {
    setObjectName(QStringLiteral("AudiencePickerScreen"));
    // Read back from the state, because `title` was moved into it above.
    auto* bar = new ui::AppBar(state_->title(), this);
    auto* doneButton = new QPushButton(QStringLiteral("Done"), bar);
    doneButton->setFlat(true);
    doneButton->setCursor(Qt::PointingHandCursor);
    doneButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: 700; border: none; padding: 6px 12px; }"));
    bar->addAction(doneButton);

    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // This stretch stays the last item of the layout. It keeps a short list at the top, and
    // rebuild() counts on it being there.
    rows_->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list_);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setStyleSheet(QStringLiteral("color: #888;"));
    hint_->setContentsMargins(32, 32, 32, 32);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 6);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addWidget(hint_);
    column->addWidget(scroll, 1);

    connect(doneButton, &QPushButton::clicked, this, &AudiencePickerScreen::done);
    connect(search_, &ui::SearchField::textChanged, state_, &AudiencePickerState::setQuery);
    connect(state_, &AudiencePickerState::changed, this, &AudiencePickerScreen::rebuild);
    // Shows the state as it is before the contacts arrive; later changes come through the signal
    // connected above, which is why load() starts last.
    rebuild();
    base::runDetached(state_->load(), QStringLiteral("[privacy] load contacts "));
}

void AudiencePickerScreen::done() {
    // Without a navigator, or with no page to go back to, the tap does nothing.
    if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->canPop())
        nav->pop(state_->selection());
}

void AudiencePickerScreen::rebuild() {
    spinner_->setVisible(state_->isLoading());
    const QString empty = state_->emptyText();
    hint_->setText(empty);
    hint_->setVisible(!empty.isEmpty());
    // Takes items from the front until only the stretch is left: with three rows the count goes 4,
    // 3, 2, 1. takeAt() hands the item over and an item does not own its widget, so both are
    // deleted here.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const PickerRow& row : state_->rows()) {
        QWidget* line = rowWidget(row, list_);
        auto* check = line->findChild<QCheckBox*>(row.uid);
        // Copied, because the lambda runs after this loop has ended and `row` is valid only inside
        // it.
        const QString uid = row.uid;
        // Queued because a toggle can lead to changed() and so to rebuild(), which deletes the
        // very box that is still emitting. From the event loop the toggle runs after the box has
        // finished with its click.
        connect(
            check, &QCheckBox::toggled, state_, [this, uid] { state_->toggle(uid); },
            Qt::QueuedConnection);
        // Counting up from 0 keeps the state's order and puts each row ahead of the stretch.
        rows_->insertWidget(at++, line);
    }
}
