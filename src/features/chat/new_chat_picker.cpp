/*
 * Shows a contact picker filling the page and, once a colleague is confirmed, fetches or creates
 * the direct chat and replaces this page with it. The picker's callback starts confirmChat, which
 * awaits chatWith for the route's extra before it navigates.
 */
#include "features/chat/new_chat_picker.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/firestore/chats_repo.h"
#include "core/navigation/route_paths.h"
#include "core/views/contact_picker_screen.h"
#include "features/chat/chat_route_args.h"
#include "ui/navigator.h"

namespace {

// The arguments are taken by value because the coroutine outlives the call that started it. Only
// the first chosen user counts; an empty choice does nothing.
QCoro::Task<> confirmChat(QPointer<NewChatPicker> page, QList<FsUser> chosen) {
    if (chosen.isEmpty()) co_return;
    const QVariantMap extra = co_await NewChatPicker::chatWith(chosen.first());
    // The page can be closed during the wait; the chat then exists, but nothing navigates.
    if (!page) co_return;
    (void)ui::Navigator::require(page).replace(route_paths::kChat, extra);
}

}  // namespace

NewChatPicker::NewChatPicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("new_chat_picker"));
    QPointer<NewChatPicker> self(this);
    picker_ = new ContactPickerScreen(
        QStringLiteral("New chat"), QStringLiteral("Chat"),
        [self](QList<FsUser> chosen) { return confirmChat(self, std::move(chosen)); }, false, {},
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker_);
}

QCoro::Task<QVariantMap> NewChatPicker::chatWith(FsUser user) {
    const FsChat chat = co_await ChatsRepo::instance().createOrGetDirect(user.uid);
    ChatRouteArgs args;
    args.chatId = chat.id;
    args.title = user.displayName.isEmpty() ? user.phoneE164 : user.displayName;
    // No subtitle and no removal on pop: the chat stays even when nothing is sent.
    QVariantMap extra{{QStringLiteral("chatId"), args.chatId},
                      {QStringLiteral("title"), args.title}};
    co_return extra;
}
