/*
 * Builds the members page and keeps it in step with a GroupMembersState: its changed signal leads
 * to sync(), which rewrites the header, buttons and rows. User input goes the other way, through
 * coroutines that open a sheet or dialog, wait for the answer and then call the state. The page
 * may close during such a wait, so they hold a QPointer and test it before touching members again.
 * sync() reuses one row view per user id and leaves the shown order alone while orderHolds_ is
 * above zero, which openMenu() arranges from a menu's opening to the end of its action.
 */
#include "features/group/group_members_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/async.h"
#include "base/clock.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "features/group/add_members_screen.h"
#include "features/group/group_header_view.h"
#include "features/group/member_row_view.h"
#include "platform/file_chooser.h"
#include "ui/app_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

// Limits handed to the file chooser for a group photo: at most 1024 on either side, at JPEG
// quality 85.
constexpr int kPhotoSide = 1024;
constexpr int kPhotoQuality = 85;
const QString kTag = QStringLiteral("[group-members] ");

// A click pops the navigator with `value`, and the coroutine waiting on the sheet receives it. The
// number's meaning belongs to the caller: a MemberAction in the member menu, 0 or 1 in the photo
// sheet.
QAbstractButton* sheetEntry(const QString& label, const QColor& color, int value, QWidget* parent) {
    auto* entry = new ui::Button(label, ui::Button::Kind::Text, parent);
    entry->setAccent(color);
    entry->setMinimumHeight(48);
    QObject::connect(entry, &QAbstractButton::clicked, entry, [entry, value] {
        if (ui::Navigator* nav = ui::Navigator::of(entry)) nav->pop(value);
    });
    return entry;
}

// Actions without a case take the ordinary text colour, so a new one needs an entry here only if
// it should stand out.
QColor colorOf(MemberAction action, const QPalette& palette) {
    switch (action) {
        case MemberAction::Block:
        case MemberAction::Leave:
            return ui::Style::current().danger;
        case MemberAction::Remove:
            return QColor(0xF5, 0x9E, 0x0B);
        default:
            return ui::Style::onSurface(palette);
    }
}

}  // namespace

GroupMembersScreen::GroupMembersScreen(QString chatId, QString title, QWidget* parent)
    : QWidget(parent), state_(new GroupMembersState(std::move(chatId), std::move(title), this)) {
    setObjectName(QStringLiteral("group_members_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ui::AppBar(QStringLiteral("Members · ") + state_->title(), this);
    addAction_ = new ui::IconButton(ui::Glyph::GroupAdd, QStringLiteral("Add members"), appBar_);
    delete_ = new ui::IconButton(ui::Glyph::Delete, QStringLiteral("Delete group"), appBar_);
    appBar_->addAction(addAction_);
    appBar_->addAction(delete_);
    column->addWidget(appBar_);

    auto* bodyHost = new QWidget(this);
    body_ = new QStackedLayout(bodyHost);
    auto* loading = new QWidget(bodyHost);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    // The spinner must be added first: sync() chooses by index, 0 for this page and 1 for the
    // list.
    body_->addWidget(loading);
    auto* scroll = new QScrollArea(bodyHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    // The 80 pixels at the bottom let the last row scroll clear of the floating button, which
    // takes 68 at its minimum height (48 plus a gap of 20).
    listColumn->setContentsMargins(0, 0, 0, 80);
    listColumn->setSpacing(0);
    header_ = new GroupHeaderView(list);
    listColumn->addWidget(header_);
    // Rows get a layout of their own, without the header or the stretch, so that an index in it is
    // a row's position. sync() relies on this when it compares places.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    listColumn->addLayout(rows_);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    body_->addWidget(scroll);
    column->addWidget(bodyHost, 1);

    // Not part of the column: the button floats over the list, and placeFab() gives it its
    // geometry.
    fab_ = new ui::Button(QStringLiteral("＋  Add members"), ui::Button::Kind::Filled, this);
    fab_->setMinimumHeight(48);
    ui::SnackBarHost::keepClear(fab_);

    connect(addAction_, &QAbstractButton::clicked, this, &GroupMembersScreen::openAddMembers);
    connect(fab_, &QAbstractButton::clicked, this, &GroupMembersScreen::openAddMembers);
    // A slot can't await, so the coroutine is started detached; the rename and photo requests
    // below work the same way.
    connect(delete_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(confirmDeleteGroup(), kTag); });
    connect(header_, &GroupHeaderView::renameRequested, this,
            [this] { base::runDetached(editTitle(), kTag); });
    connect(header_, &GroupHeaderView::photoRequested, this,
            [this] { base::runDetached(pickAndUploadAvatar(), kTag); });
    connect(state_, &GroupMembersState::changed, this, &GroupMembersScreen::sync);
    connect(state_, &GroupMembersState::notice, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // Started after the connections are made, so that a change or notice raised during start()
    // isn't missed. The sync() that follows draws the first state even if no signal came.
    state_->start();
    sync();
}

// Reads the layout rather than rowsByUid_, because the hash has no useful order and callers need
// the rows as shown from top to bottom.
QList<MemberRowView*> GroupMembersScreen::rowViews() const {
    QList<MemberRowView*> out;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* row = qobject_cast<MemberRowView*>(rows_->itemAt(i)->widget())) out.append(row);
    }
    return out;
}

// Brings the widgets in line with state_. It can be run at any time and repeated without harm:
// existing rows are reused, and a row whose data is equal isn't set again.
void GroupMembersScreen::sync() {
    body_->setCurrentIndex(state_->isLoaded() ? 1 : 0);
    const bool admin = state_->amAdmin();
    addAction_->setVisible(admin);
    delete_->setVisible(admin);
    fab_->setVisible(admin);
    header_->setData(GroupHeaderData{state_->groupName(), state_->avatarUrl(),
                                     state_->memberCount(), state_->hintText(), admin,
                                     state_->isUploading()});
    // Rows are kept by user id and put in the snapshot's order; while a menu is open the
    // rows shown keep their places and new ones come after them.
    QList<MemberRowData> rows = state_->rows();
    // If B, A are shown and the snapshot says A, C, B, the places are B 0, A 1 and C INT_MAX,
    // which gives B, A, C. The sort must be stable so that several newcomers, all at INT_MAX, stay
    // in snapshot order.
    if (orderHolds_ > 0) {
        QHash<QString, int> place;
        const QList<MemberRowView*> shown = rowViews();
        for (int i = 0; i < shown.size(); ++i) place.insert(shown[i]->data().uid, i);
        std::stable_sort(rows.begin(), rows.end(),
                         [&place](const MemberRowData& a, const MemberRowData& b) {
                             return place.value(a.uid, INT_MAX) < place.value(b.uid, INT_MAX);
                         });
    }
    QSet<QString> keep;
    for (int i = 0; i < rows.size(); ++i) {
        const MemberRowData& data = rows[i];
        keep.insert(data.uid);
        MemberRowView* view = rowsByUid_.value(data.uid);
        if (!view) {
            view = new MemberRowView(header_->parentWidget());
            rowsByUid_.insert(data.uid, view);
            connect(view, &MemberRowView::menuRequested, this,
                    [this](const QString& uid) { base::runDetached(openMenu(uid), kTag); });
        }
        if (view->data() != data) view->setData(data);
        // Rows are settled from the top, so 0 to i - 1 are already right here. A new view has
        // index -1 and is inserted too. Views of departed members are pushed below the kept ones:
        // X, A, B without X becomes A, X, B and then A, B, X.
        if (rows_->indexOf(view) != i) {
            rows_->removeWidget(view);
            rows_->insertWidget(i, view);
        }
    }
    for (auto it = rowsByUid_.begin(); it != rowsByUid_.end();) {
        if (!keep.contains(it.key())) {
            rows_->removeWidget(it.value());
            // Deletion is deferred so that a row still inside one of its own signals can finish.
            // erase() returns the next entry, which is why only the other branch advances the
            // iterator.
            it.value()->deleteLater();
            it = rowsByUid_.erase(it);
        } else {
            ++it;
        }
    }
    placeFab();
}

void GroupMembersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFab();
}

// Puts the button 20 pixels from the right and bottom edges, at least 170 by 48. On a page of 400
// by 600 with that minimum size it lands at 210, 532. raise() keeps it above the list.
void GroupMembersScreen::placeFab() {
    const QSize hint = fab_->sizeHint().expandedTo(QSize(170, 48));
    fab_->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(),
                      hint.height());
    fab_->raise();
}

// Shows the actions available on one member and runs the chosen one. Nothing opens when the user
// is no longer a member or no action applies. The choice of actions is made once, at opening, and
// the open sheet doesn't follow later role changes.
QCoro::Task<> GroupMembersScreen::openMenu(QString uid) {
    QPointer<GroupMembersScreen> self(this);
    const std::optional<FsGroupMember> member = state_->member(uid);
    if (!member) co_return;
    const bool mine = uid == state_->myUid();
    const QList<MemberAction> actions =
        GroupMembersState::menuFor(*member, mine, state_->amAdmin(), base::Clock::instance().now());
    if (actions.isEmpty()) co_return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);
    // The sheet names whom it acts on.
    MemberRowData row;
    for (const MemberRowData& r : state_->rows()) {
        if (r.uid == uid) row = r;
    }
    auto* heading = new ui::PlainLabel(row.label, content);
    heading->setObjectName(QStringLiteral("sheet_title"));
    heading->setFont(ui::Style::font(16, QFont::Bold));
    // A subtitle that only repeats the label is left out, and the heading then takes over the
    // 8-pixel margin below.
    const bool subtitled = row.subtitle && *row.subtitle != row.label;
    heading->setContentsMargins(12, 2, 12, subtitled ? 0 : 8);
    column->addWidget(heading);
    if (subtitled) {
        auto* line = new ui::PlainLabel(*row.subtitle, content);
        line->setObjectName(QStringLiteral("sheet_subtitle"));
        line->setFont(ui::Style::font(13));
        line->setForegroundRole(QPalette::PlaceholderText);
        line->setContentsMargins(12, 2, 12, 8);
        column->addWidget(line);
    }
    for (MemberAction action : actions) {
        column->addWidget(sheetEntry(GroupMembersState::actionLabel(action),
                                     colorOf(action, palette()), int(action), content));
    }
    // The rows keep their places from the menu's opening to its action's end: a role that
    // changes meanwhile would otherwise move another member under the pointer.
    ++orderHolds_;
    const QVariant chosen = co_await ui::BottomSheet::show(this, content);
    // A sheet closed without a choice gives an invalid value, so validity is tested rather than
    // the number: an action numbered 0 would still count.
    if (self && chosen.isValid()) co_await act(MemberAction(chosen.toInt()), uid);
    if (!self) co_return;
    // A count rather than a flag, because a second menu can open while the first one's action is
    // still running. Only the last to finish lets the rows return to the snapshot's order.
    if (--orderHolds_ == 0) sync();
}

// Removing, leaving and blocking ask for confirmation first; other actions run at once. A refusal,
// or a page closed while the question was open, ends the call before the state is touched.
QCoro::Task<> GroupMembersScreen::act(MemberAction action, QString uid) {
    QPointer<GroupMembersScreen> self(this);
    if (action == MemberAction::Remove) {
        const bool yes = co_await ui::Dialog::confirm(
            this, QStringLiteral("Remove member?"),
            QStringLiteral("They'll leave this group but you can re-add them later."),
            QStringLiteral("Remove"));
        if (!self || !yes) co_return;
    } else if (action == MemberAction::Leave) {
        const bool yes = co_await ui::Dialog::confirm(
            this, QStringLiteral("Leave this group?"),
            QStringLiteral("You'll stop receiving messages from this group. You can rejoin if a "
                           "member adds you back."),
            QStringLiteral("Leave"));
        if (!self || !yes) co_return;
    } else if (action == MemberAction::Block) {
        const bool yes = co_await ui::Dialog::confirm(
            this, QStringLiteral("Block from group?"),
            QStringLiteral(
                "They'll be removed AND blocked from rejoining. Admins can lift the ban later."),
            QStringLiteral("Block"));
        if (!self || !yes) co_return;
    }
    // Reading state_ through `self` is valid on each path: either it was tested just after the
    // dialog, or nothing has been awaited yet.
    const bool done = co_await self->state_->run(action, uid);
    // No longer a member, I have no business on its members page.
    if (self && done && action == MemberAction::Leave) {
        if (ui::Navigator* nav = ui::Navigator::of(self)) nav->removePage(self);
    }
}

// Asks, deletes, and leaves for the first page only if deleteGroup() reports success; otherwise
// the members page stays open.
QCoro::Task<> GroupMembersScreen::confirmDeleteGroup() {
    QPointer<GroupMembersScreen> self(this);
    const QString text =
        QStringLiteral("Permanently delete \"") + state_->title() +
        QStringLiteral(
            "\"?\n\n  • Every member will see the group disappear from their list "
            "immediately.\n  • All messages, files, voice notes, and shared media will be "
            "removed.\n  • This cannot be undone.");
    const bool yes = co_await ui::Dialog::confirm(this, QStringLiteral("Delete this group?"), text,
                                                  QStringLiteral("Delete group"));
    if (!self || !yes) co_return;
    const bool deleted = co_await state_->deleteGroup();
    if (!self || !deleted) co_return;
    // The message comes before the pop, because the snack bar host is looked up from this page and
    // the pop may remove it.
    ui::SnackBarHost::of(this).showMessage(QStringLiteral("Group deleted."), base::Millis(2000));
    ui::Navigator::require(this).popUntilFirst();
}

QCoro::Task<> GroupMembersScreen::editTitle() {
    QPointer<GroupMembersScreen> self(this);
    QList<ui::DialogButton> buttons{{QStringLiteral("Cancel"), false, ui::DialogButton::Kind::Text},
                                    {QStringLiteral("Save"), true, ui::DialogButton::Kind::Filled}};
    auto* dialog = new ui::Dialog(QStringLiteral("Group name"), QString(), buttons);
    dialog->setObjectName(QStringLiteral("group_name_dialog"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("group_name_field"));
    // "Group" is also what the header shows for an empty name, so it is treated as no name and the
    // field starts empty.
    const QString current =
        state_->groupName() == QStringLiteral("Group") ? QString() : state_->groupName();
    field->setText(current);
    field->setMaxLength(ChatsRepo::kMaxGroupTitle);
    field->setMinimumHeight(42);
    dialog->setBody(field);
    // The text is mirrored in a shared string, so it can be read after the wait without touching
    // the field, which the dialog may have taken with it. It starts as `current` because
    // textChanged isn't emitted when the user saves without typing.
    auto typed = std::make_shared<QString>(current);
    connect(field, &QLineEdit::textChanged, dialog, [typed](const QString& t) { *typed = t; });
    dialog->open(ui::Navigator::require(this));
    field->setFocus(Qt::PopupFocusReason);
    const QVariant answer = co_await dialog->result();
    // Cancel answers false, and an invalid answer also converts to false, so only Save goes on to
    // rename().
    if (!self || !answer.toBool()) co_return;
    (void)co_await state_->rename(*typed);
}

// Asks for a source, lets the chooser supply a picture within the size limits, and passes its path
// to the state for upload. The sheet's answer is 0 for the library and 1 for the camera.
QCoro::Task<> GroupMembersScreen::pickAndUploadAvatar() {
    QPointer<GroupMembersScreen> self(this);
    platform::FileChooser* chooser = &platform::FileChooser::instance();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    column->addWidget(sheetEntry(QStringLiteral("Choose from library"),
                                 ui::Style::onSurface(palette()), 0, content));
    column->addWidget(
        sheetEntry(QStringLiteral("Take a photo"), ui::Style::onSurface(palette()), 1, content));
    const QVariant source = co_await ui::BottomSheet::show(this, content);
    if (!self || !source.isValid()) co_return;
    platform::ImagePickOptions options;
    options.maxWidth = kPhotoSide;
    options.maxHeight = kPhotoSide;
    options.jpegQuality = kPhotoQuality;
    std::optional<platform::PickedFile> picked;
    std::optional<QString> failure;
    // Failures derived from std::exception are kept as words and shown below, once the page is
    // known to be still there; other exceptions leave the coroutine.
    try {
        if (source.toInt() == 0) {
            picked = co_await chooser->pickImage(options);
        } else {
            picked = co_await chooser->takePhoto(options);
        }
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    if (!self) co_return;
    if (failure) {
        ui::SnackBarHost::of(this).showMessage(QStringLiteral("Couldn't update group photo: ") +
                                               *failure);
        co_return;
    }
    // Neither a file nor a failure means that nothing was picked, so the call ends without a
    // message.
    if (!picked) co_return;
    (void)co_await state_->changePhoto(picked->path);
}

// Serves both the app bar icon and the floating button. Each call builds a new page, so the
// present members are read afresh.
void GroupMembersScreen::openAddMembers() {
    (void)ui::Navigator::require(this).pushPage(new AddMembersScreen(state_->chatId()));
}
