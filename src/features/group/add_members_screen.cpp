/*
 * Shows a spinner while the chat's present members are read, then swaps in a contact picker whose
 * callback adds the chosen people, removes this page and reports the result in a snack bar. Both
 * coroutines can outlive the page, so each tests a QPointer after its wait.
 */
#include "features/group/add_members_screen.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/views/contact_picker_screen.h"
#include "features/group/new_group_state.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

// A failure goes back to the picker, which shows it.
QCoro::Task<> addAndClose(QPointer<AddMembersScreen> page, QString chatId, QList<FsUser> chosen) {
    const QString text = co_await NewGroupState::add(chatId, chosen);
    if (!page) co_return;
    // Found before the page is removed, because the lookup starts from the page.
    ui::SnackBarHost& bars = ui::SnackBarHost::of(page);
    ui::Navigator::require(page).removePage(page);
    bars.showMessage(text);
}

}  // namespace

AddMembersScreen::AddMembersScreen(QString chatId, QWidget* parent)
    : QWidget(parent), chatId_(std::move(chatId)), stack_(new QStackedLayout(this)) {
    auto* loading = new QWidget(this);
    auto* column = new QVBoxLayout(loading);
    column->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    stack_->addWidget(loading);
    base::runDetached(load(), QStringLiteral("[add-members] "));
}

QCoro::Task<> AddMembersScreen::load() {
    QPointer<AddMembersScreen> self(this);
    // The picker's callback captures this copy, so it never reads the id through a page that may
    // be gone.
    const QString chatId = chatId_;
    const QSet<QString> present = co_await NewGroupState::presentMembers(chatId);
    if (!self) co_return;
    picker_ = new ContactPickerScreen(
        QStringLiteral("Add members"), QStringLiteral("Add"),
        [self, chatId](QList<FsUser> chosen) {
            return addAndClose(self, chatId, std::move(chosen));
        },
        true, present, this);
    stack_->addWidget(picker_);
    stack_->setCurrentWidget(picker_);
}
