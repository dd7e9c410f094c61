/*
 * Two bottom sheets that work as questions: one confirms cancelling a meeting, the other picks a
 * group chat for the notice. Each static entry function shows its sheet, waits for it to close and
 * turns the closing value into an optional, where none means no decision. The cancel sheet closes
 * with true or false and its texts are read from the widget afterwards, while the picker closes
 * with the chosen chat itself. The picker opens from the cancel sheet's group row, and its answer
 * comes back through setGroup.
 */
#include "features/home/tabs/cancel_meeting_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/home/list_entry_button.h"
#include "features/home/my_chats_feed.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/row_painting.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/icon_button.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/style.h"

// Builds the whole form once. The group row starts without real texts; the setGroup call at the
// end fills them in, so it must come after the row and its clear button exist.
CancelMeetingSheet::CancelMeetingSheet(const FsMeeting& meeting, MyChatsFeed* chats,
                                       QWidget* parent)
    : QWidget(parent), chats_(chats) {
    setObjectName(QStringLiteral("cancel_meeting_sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);
    auto* title = new ui::PlainLabel(QStringLiteral("Cancel meeting"), this);
    title->setFont(ui::Style::font(20, QFont::Bold));
    column->addWidget(title);
    auto* notice = new ui::PlainLabel(MeetingTexts::cancelNotice(meeting), this);
    notice->setObjectName(QStringLiteral("cancel_notice"));
    notice->setWordWrap(true);
    notice->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(notice);
    auto* label = new ui::PlainLabel(QStringLiteral("Reason (optional)"), this);
    label->setFont(ui::Style::font(12, QFont::Medium));
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(label);
    reason_ = new QPlainTextEdit(this);
    reason_->setObjectName(QStringLiteral("cancel_reason"));
    reason_->setPlaceholderText(QStringLiteral("e.g. Postponed to next Tuesday"));
    const int line = QFontMetrics(reason_->font()).lineSpacing();
    // Lets the field be between two and three lines high, plus 32 pixels. At a line spacing of 18
    // that is 68 to 86 pixels.
    reason_->setMinimumHeight(line * 2 + 32);
    reason_->setMaximumHeight(line * 3 + 32);
    column->addWidget(reason_);

    groupRow_ = new ListEntryButton(ui::Glyph::Forum, QString(), QStringLiteral(" "), this);
    groupRow_->setObjectName(QStringLiteral("cancel_group_row"));
    groupRow_->setIconColor(row_painting::brand());
    auto* rowLayout = new QHBoxLayout(groupRow_);
    rowLayout->setContentsMargins(0, 0, 8, 0);
    rowLayout->addStretch(1);
    // A child of the row and a button in its own right, so it takes its own clicks: clearing the
    // group does not open the picker as well.
    auto* clear = new ui::IconButton(ui::Glyph::Close, QString(), groupRow_);
    clear->setDiameter(32);
    clear->setIconScale(0.6);  // home draws its glyphs a little larger
    clearGroup_ = clear;
    rowLayout->addWidget(clear);
    column->addWidget(groupRow_);
    connect(groupRow_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(pickGroup(), QStringLiteral("[meetings] group picker ")); });
    connect(clearGroup_, &QAbstractButton::clicked, this, [this] { setGroup(std::nullopt); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    keep_ = new ui::Button(QStringLiteral("Keep meeting"), ui::Button::Kind::Outlined, this);
    auto* cancel = new ui::Button(QStringLiteral("Cancel meeting"), ui::Button::Kind::Filled, this);
    cancel->setDestructive(true);
    cancel_ = cancel;
    keep_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(keep_);
    buttons->addWidget(cancel_);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(keep_, &QAbstractButton::clicked, this, [this] {
        // There is no overlay when the widget is used outside a sheet; the button then does
        // nothing.
        if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(false);
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(true);
    });
    setGroup(std::nullopt);
}

QString CancelMeetingSheet::groupTitle(const FsChat& chat) {
    return MeetingTexts::groupTitle(chat);
}

// The row's look follows from whether a group is set. The clear button and the chevron take turns:
// with a group there is something to clear, without one the chevron shows.
void CancelMeetingSheet::setGroup(std::optional<FsChat> group) {
    group_ = std::move(group);
    if (group_) {
        groupRow_->setText(QStringLiteral("Posting to: ") + groupTitle(*group_));
        groupRow_->setAccessibleName(groupRow_->text());
    } else {
        groupRow_->setText(QStringLiteral("Also post in a group chat"));
    }
    groupRow_->setSubtitle(group_
                               ? QStringLiteral("Tap to change")
                               : QStringLiteral("Optional — pick a group to drop a notice into."));
    clearGroup_->setVisible(group_.has_value());
    groupRow_->setChevron(!group_.has_value());
    groupRow_->update();
}

// Trimming makes a reason of blanks and line breaks count as empty; " Postponed \n" becomes
// "Postponed".
CancelChoice CancelMeetingSheet::choice() const {
    return CancelChoice{reason_->toPlainText().trimmed(), group_};
}

QCoro::Task<> CancelMeetingSheet::pickGroup() {
    QPointer<CancelMeetingSheet> self(this);
    // chats_ is a QPointer, so a feed destroyed in the meantime is passed as null, and the picker
    // then follows a list of its own.
    std::optional<FsChat> picked = co_await GroupPickerSheet::pickGroupChat(this, chats_);
    // Closing the picker without a pick keeps the previous choice.
    if (!self || !picked) co_return;
    setGroup(std::move(picked));
}

QCoro::Task<std::optional<CancelChoice>> CancelMeetingSheet::ask(QWidget* context,
                                                                 FsMeeting meeting,
                                                                 MyChatsFeed* chats) {
    // Watched by a QPointer because the answer is read from the widget only after the sheet has
    // closed. If the widget is gone by then, the result is none even when cancelling was
    // confirmed.
    QPointer<CancelMeetingSheet> sheet = new CancelMeetingSheet(meeting, chats);
    ui::SheetOptions options;
    options.fullHeight = true;
    const QVariant result = co_await ui::BottomSheet::show(context, sheet, options);
    // A sheet dismissed without a value gives an invalid QVariant, which toBool() reads as false,
    // the same as "Keep meeting".
    if (result.toBool() != true || !sheet) co_return std::nullopt;
    co_return sheet->choice();
}

// A feed made here has the picker as its parent and ends with it; one passed in is only borrowed
// and must outlive the picker. The pages are added as 0 spinner, 1 empty text and 2 list, and
// onChats selects them by these numbers.
GroupPickerSheet::GroupPickerSheet(MyChatsFeed* chats, QWidget* parent)
    : QWidget(parent),
      stack_(new QStackedWidget(this)),
      chats_(chats ? chats : new MyChatsFeed(this)) {
    setObjectName(QStringLiteral("group_picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);
    stack_->addWidget(centredSpinner(stack_));
    auto* empty = new ui::PlainLabel(QStringLiteral("You aren't in any group chats yet."), stack_);
    empty->setAlignment(Qt::AlignCenter);
    empty->setForegroundRole(QPalette::PlaceholderText);
    stack_->addWidget(empty);
    auto* scroll = new QScrollArea(stack_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list);
    stack_->addWidget(scroll);
    connect(chats_, &MyChatsFeed::changed, this, &GroupPickerSheet::onChats);
    chats_->start();
    // Called once by hand, since a feed that was already running may hold its list or error before
    // the connection above was made.
    onChats();
}

GroupPickerSheet::View GroupPickerSheet::view() const {
    if (!delivered_) return View::Waiting;
    return failed_ || groups_.isEmpty() ? View::Empty : View::List;
}

// Runs on every change of the feed. An error comes first and hides rows from an earlier list; a
// feed without a list yet leaves the current page as it is.
void GroupPickerSheet::onChats() {
    if (!chats_->error().isEmpty()) {
        delivered_ = true;
        failed_ = true;
        stack_->setCurrentIndex(1);
        return;
    }
    if (!chats_->chats()) return;
    delivered_ = true;
    failed_ = false;
    // groups_ and the rows are rebuilt together, because each row remembers only its position in
    // groups_. From a direct chat followed by groups A and B, A becomes 0 and B becomes 1,
    // whatever their places in the feed.
    groups_.clear();
    for (const FsChat& chat : *chats_->chats()) {
        if (chat.type == FsChatType::Group) groups_.append(chat);
    }
    ui::clearLayout(rows_);
    auto* heading = new ui::PlainLabel(QStringLiteral("Pick a group to post the cancellation in"));
    heading->setFont(ui::Style::font(14, QFont::Bold));
    heading->setContentsMargins(20, 8, 20, 8);
    rows_->addWidget(heading);
    for (int i = 0; i < groups_.size(); ++i) {
        auto* row =
            new ListEntryButton(ui::Glyph::Groups, CancelMeetingSheet::groupTitle(groups_[i]));
        row->setIconColor(row_painting::brand());
        connect(row, &QAbstractButton::clicked, this, [this, i] { pick(i); });
        rows_->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top and do not spread out.
    rows_->addStretch(1);
    // delivered_ is true by now, so view() can only be List or Empty here.
    stack_->setCurrentIndex(view() == View::List ? 2 : 1);
}

void GroupPickerSheet::pick(int index) {
    // Also guards calls from outside, as the method is public and groups_ may have become shorter.
    if (index < 0 || index >= groups_.size()) return;
    if (ui::Overlay* sheet = ui::Overlay::of(this))
        sheet->close(QVariant::fromValue(groups_[index]));
}

QCoro::Task<std::optional<FsChat>> GroupPickerSheet::pickGroupChat(QWidget* context,
                                                                   MyChatsFeed* chats) {
    ui::SheetOptions options;
    options.heightFraction = 0.6;
    const QVariant result =
        co_await ui::BottomSheet::show(context, new GroupPickerSheet(chats), options);
    // Checks the exact type before converting, because value<FsChat>() on another type would give
    // a default-made chat that looks like a real pick.
    if (!result.isValid() || result.metaType() != QMetaType::fromType<FsChat>())
        co_return std::nullopt;
    co_return result.value<FsChat>();
}
