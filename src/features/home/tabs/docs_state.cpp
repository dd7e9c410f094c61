#include "features/home/tabs/docs_state.h"

#include <algorithm>

#include "backend/snapshots.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/firestore_paths.h"

DocsState::DocsState(QObject* parent) : QObject(parent) {}

void DocsState::start() {
    if (started_) return;
    started_ = true;
    // Errors of the list are not shown: the page keeps what it has.
    chatsSub_ = ChatsRepo::instance().watchMyChats().listen(
        [this](const QList<FsChat>& chats) { onChatsChanged(chats); });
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
        messageSubs_.emplace(
            chatId, FirestorePaths::current().chatMessages(chatId)
                        .orderBy(QStringLiteral("createdAt"), true)
                        .limit(kMessagesPerChat)
                        .listen([this, chatId](const backend::QuerySnapshot& snap) {
                            QList<FsMessage> attachments;
                            for (const backend::DocumentSnapshot& doc : snap.docs()) {
                                try {
                                    FsMessage m = FsMessage::fromDoc(doc, chatId);
                                    if (m.attachmentUrl && !m.isDeleted) attachments.append(std::move(m));
                                } catch (const std::exception&) {
                                    // a message of another shape is not a document to list
                                }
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
