/*
 * Checks the form of a new group and writes groups through ChatsRepo. next() turns the fields kept
 * in the object into a trimmed draft, which create() later takes together with the chosen users.
 * The three coroutines are static and take their arguments by value, so they read no member and
 * can finish after the object is gone.
 */
#include "features/group/new_group_state.h"

#include "core/firestore/chats_repo.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"

NewGroupState::NewGroupState(QObject* parent) : QObject(parent) {}

std::optional<GroupDraft> NewGroupState::next() {
    const QString name = name_.trimmed();
    if (name.isEmpty()) {
        emit notice(QStringLiteral("Group name is required"));
        return std::nullopt;
    }
    // The setters have already put the three switches into draft_, so a copy carries them along.
    // draft_ itself never receives the name or description.
    GroupDraft draft = draft_;
    draft.name = name;
    draft.description = description_.trimmed();
    return draft;
}

QCoro::Task<QVariantMap> NewGroupState::create(GroupDraft draft, QList<FsUser> chosen) {
    QStringList ids;
    for (const FsUser& u : chosen) ids.append(u.uid);
    const std::optional<QString> description =
        draft.description.isEmpty() ? std::nullopt : std::optional<QString>(draft.description);
    const FsChat chat = co_await ChatsRepo::instance().createGroup(
        draft.name, description, ids, draft.approvalRequired, draft.onlyAdminsCanMessage,
        draft.onlyAdminsCanAddMembers);
    ChatRouteArgs args;
    args.chatId = chat.id;
    // A missing title and an empty one both give "Group". The dereference is reached only when a
    // non-empty title is present.
    args.title = chat.title.value_or(QString()).isEmpty() ? QStringLiteral("Group") : *chat.title;
    // One more than the chosen list: 3 chosen users give "4 members".
    args.subtitle = QString::number(chosen.size() + 1) + QStringLiteral(" members");
    co_return args.toExtra();
}

QCoro::Task<QSet<QString>> NewGroupState::presentMembers(QString chatId) {
    QSet<QString> out;
    try {
        const std::optional<FsChat> chat = co_await ChatsRepo::instance().getChat(chatId);
        if (chat) out = QSet<QString>(chat->memberIds.begin(), chat->memberIds.end());
    } catch (const std::exception&) {
        // The picker then opens with nobody marked; adding a member twice is harmless.
    }
    co_return out;
}

QCoro::Task<QString> NewGroupState::add(QString chatId, QList<FsUser> chosen) {
    QStringList ids;
    for (const FsUser& u : chosen) ids.append(u.uid);
    (void)co_await ChatsRepo::instance().addMembers(chatId, ids);
    // Reached only when addMembers did not throw. The number is the length of the chosen list.
    co_return addedText(int(chosen.size()));
}

QString NewGroupState::addedText(int chosen) {
    return QStringLiteral("Added ") + QString::number(chosen) + u' ' +
           (chosen == 1 ? QStringLiteral("member") : QStringLiteral("members"));
}
