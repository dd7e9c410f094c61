/*
 * Wraps a contact picker whose confirm button runs createAndOpen(): the group is created from the
 * draft and the chosen people, the navigator is unwound to its first page and the new chat is
 * pushed there. The page is held weakly; if it closes while creation runs, no conversation is
 * opened.
 */
#include "features/group/group_add_members_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "core/views/contact_picker_screen.h"
#include "features/chat/chat_screen.h"
#include "features/chat/widgets/composer.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

QCoro::Task<> GroupAddMembersScreen::createAndOpen(QPointer<QWidget> page, GroupDraft draft,
                                                   QList<FsUser> chosen) {
    // Nobody chosen means no group, and the call ends as if it had succeeded.
    if (chosen.isEmpty()) co_return;
    QVariantMap extra;
    std::exception_ptr failure;
    try {
        extra = co_await NewGroupState::create(draft, chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only the message depends on the page; the failure is rethrown even when the page is
        // gone.
        if (page) {
            ui::SnackBarHost::of(page).showMessage(failureText(FailedAction::CreateGroup, failure));
        }
        std::rethrow_exception(failure);  // the picker clears its busy state and says so too
    }
    if (!page) co_return;
    // Fetched before the pop, which may take the page that the lookup starts from.
    ui::Navigator& navigator = ui::Navigator::require(page);
    navigator.popUntilFirst();
    (void)navigator.push(route_paths::kChat, extra);
    // The picker that had the focus is gone: without this the keys would reach the page
    // behind the new conversation.
    if (auto* chat = qobject_cast<ChatScreen*>(navigator.topPage())) chat->composer()->focusField();
}

GroupAddMembersScreen::GroupAddMembersScreen(GroupDraft draft, QWidget* parent)
    : QWidget(parent), draft_(std::move(draft)) {
    QPointer<GroupAddMembersScreen> self(this);
    const GroupDraft values = draft_;
    picker_ = new ContactPickerScreen(
        draft_.name, QStringLiteral("Create with"),
        [self, values](QList<FsUser> chosen) {
            return createAndOpen(QPointer<QWidget>(self.data()), values, std::move(chosen));
        },
        true, {}, this);
    picker_->model().setFailedAction(FailedAction::CreateGroup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker_);
}
