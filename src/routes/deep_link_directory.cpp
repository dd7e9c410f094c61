/*
 * Answers the lookups of the link pages from the users and chats repositories and the contact
 * book. RepoDeepLinkDirectory narrows their records to LinkedUser and LinkedChat, and instance
 * creates it on first use unless the environment already holds a directory.
 */
#include "routes/deep_link_directory.h"

#include "base/environment.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/users_repo.h"

namespace {

class RepoDeepLinkDirectory final : public DeepLinkDirectory {
public:
    RepoDeepLinkDirectory()
        : users_(UsersRepo::instance()),
          chats_(ChatsRepo::instance()),
          contacts_(ContactBook::instance()) {}

    QCoro::Task<std::optional<LinkedUser>> fetchByUsername(QString username) override {
        const std::optional<FsUser> user = co_await users_.fetchByUsername(username);
        if (!user) co_return std::nullopt;
        // onlineNow is worked out here, at the time of the fetch, and doesn't follow later
        // changes.
        co_return LinkedUser{user->uid, user->username, user->displayName, user->phoneE164,
                             user->isOnlineNow()};
    }

    QCoro::Task<QString> createOrGetDirect(QString peerUid) override {
        const FsChat chat = co_await chats_.createOrGetDirect(peerUid);
        co_return chat.id;
    }

    QCoro::Task<std::optional<LinkedChat>> getChat(QString chatId) override {
        const std::optional<FsChat> chat = co_await chats_.getChat(chatId);
        // A deleted group keeps its document (with its title) but is no group any more.
        if (!chat || chat->deleted) co_return std::nullopt;
        co_return LinkedChat{chat->id, chat->title, chat->memberIds};
    }

    [[nodiscard]] std::optional<QString> currentUid() const override { return users_.currentUid(); }

    [[nodiscard]] std::optional<QString> contactNameFor(const QString& phone) const override {
        return contacts_.nameFor(phone);
    }

private:
    // Borrowed, not owned: these objects must outlive the directory.
    UsersRepo& users_;
    ChatsRepo& chats_;
    ContactBook& contacts_;
};

}  // namespace

DeepLinkDirectory& DeepLinkDirectory::instance() {
    base::Environment& env = base::Environment::current();
    // A directory provided earlier wins, so a test must provide its own before the first call;
    // later calls find the one stored below.
    if (auto* provided = env.find<DeepLinkDirectory>()) return *provided;
    env.provide<DeepLinkDirectory>(std::make_shared<RepoDeepLinkDirectory>());
    return *env.find<DeepLinkDirectory>();
}
