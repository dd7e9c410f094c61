#include "features/home/tabs/docs_state.h"

#include <algorithm>

#include "core/firestore/chats_repo.h"
#include "features/home/my_chats_feed.h"

DocsState::DocsState(MyChatsFeed* chats, QObject* parent)
    : QObject(parent), chatsFeed_(chats ? chats : new MyChatsFeed(this)) {}

void DocsState::start() {
    if (started_) return;
    started_ = true;
    // Errors of the list are not shown: the page keeps what it has.
    const auto follow = [this] {
        if (chatsFeed_->chats()) onChatsChanged(*chatsFeed_->chats());
    };
    connect(chatsFeed_, &MyChatsFeed::changed, this, follow);
    chatsFeed_->start();
    follow();
}

void DocsState::setSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == search_) return;
    search_ = trimmed;
    emit changed();
}

void DocsState::setFilter(DocFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    emit changed();
}

void DocsState::onChatsChanged(const QList<FsChat>& chats) {
    QSet<QString> listed;
    for (const FsChat& chat : chats) {
        chats_.insert(chat.id, chat);
        listed.insert(chat.id);
    }
    for (auto it = messageSubs_.begin(); it != messageSubs_.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        docs_.remove(it->first);
        chats_.remove(it->first);
        it = messageSubs_.erase(it);
    }
    for (const FsChat& chat : chats) {
        if (messageSubs_.count(chat.id)) continue;
        const QString chatId = chat.id;
        messageSubs_.emplace(chatId, ChatsRepo::instance()
                                         .watchMessages(chatId, kMessagesPerChat)
                                         .listen([this, chatId](const QList<FsMessage>& messages) {
                                             QList<FsMessage> attachments;
                                             for (const FsMessage& m : messages) {
                                                 if (m.attachmentUrl && !m.isDeleted)
                                                     attachments.append(m);
                                             }
                                             onMessages(chatId, attachments);
                                         }));
    }
    emit changed();
}

void DocsState::onMessages(const QString& chatId, const QList<FsMessage>& attachments) {
    if (!messageSubs_.count(chatId)) return;
    docs_.insert(chatId, attachments);
    emit changed();
}

QList<FsMessage> DocsState::filtered() const {
    QList<FsMessage> all;
    for (auto it = docs_.cbegin(); it != docs_.cend(); ++it) all.append(it.value());
    std::stable_sort(all.begin(), all.end(), [](const FsMessage& a, const FsMessage& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id < b.id;
    });
    QList<FsMessage> kept;
    for (FsMessage& m : all) {
        if (DocsTexts::fits(filter_, m.type) && DocsTexts::matchesSearch(m, search_))
            kept.append(std::move(m));
    }
    return kept;
}

std::optional<FsChat> DocsState::chatOf(const QString& chatId) const {
    if (auto it = chats_.constFind(chatId); it != chats_.constEnd()) return *it;
    return std::nullopt;
}

QStringList DocsState::followedChats() const {
    QStringList out;
    for (const auto& [id, sub] : messageSubs_) out.append(id);
    return out;
}
