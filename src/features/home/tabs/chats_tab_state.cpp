#include "features/home/tabs/chats_tab_state.h"

#include <QPointer>

#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/chats_repo.h"
#include "features/home/home_services.h"
#include "features/home/my_chats_feed.h"
#include "features/home/tabs/chat_search.h"
#include "features/home/tabs/unread_counter.h"

ChatsTabState::ChatsTabState(HomeServices& services, MyChatsFeed& chats, QObject* parent)
    : QObject(parent), services_(services), chats_(&chats), search_(new ChatSearch(this)) {
    connect(search_, &ChatSearch::resultsChanged, this, &ChatsTabState::searchChanged);
    connect(search_, &ChatSearch::resolvingChanged, this, &ChatsTabState::searchChanged);
    ContactBook& book = ContactBook::instance();
    connect(&book, &ContactBook::changed, this, &ChatsTabState::contactsChanged);
    contactSyncPending_ = !book.hasAsked();
}

ChatsTabState::~ChatsTabState() = default;

void ChatsTabState::start() {
    if (started_) return;
    started_ = true;
    connect(chats_, &MyChatsFeed::changed, this, &ChatsTabState::onChats);
    chats_->start();
    if (chats_->chats()) onChats();
}

void ChatsTabState::onChats() {
    if (!chats_) return;
    if (chats_->chats() && chats_->error().isEmpty()) {
        const ChatListSplit split = splitChats(*chats_->chats());
        selfChat_ = split.selfChat;
        others_ = split.others;
        // Rows on screen ask for their peers again (a cached read) with every new list.
        peersRead_.clear();
        if (!filter_.isEmpty()) runSearch();
    }
    emit listChanged();
}

void ChatsTabState::setFilter(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    if (filter_.toLower().isEmpty())
        search_->cancel();
    else if (chats_ && chats_->chats())
        runSearch();
}

void ChatsTabState::runSearch() {
    search_->run(others_, services_.currentUid(), filter_.toLower());
}

ChatsTabState::View ChatsTabState::view() const {
    if (!chats_) return View::Waiting;
    if (!chats_->error().isEmpty()) return View::Error;
    if (!chats_->chats()) return View::Waiting;
    if (filter_.toLower().isEmpty()) return View::List;
    if (search_->isResolving()) return View::Resolving;
    return search_->results().isEmpty() ? View::NoMatch : View::Results;
}

const QString& ChatsTabState::error() const {
    static const QString none;
    return chats_ ? chats_->error() : none;
}

std::optional<QString> ChatsTabState::currentUid() const {
    return services_.currentUid();
}

void ChatsTabState::showRows(const QSet<QString>& chatIds) {
    for (auto it = counters_.begin(); it != counters_.end();) {
        if (chatIds.contains(it->first)) {
            ++it;
        } else {
            const QString chatId = it->first;
            it = counters_.erase(it);
            emit unreadChanged(chatId, std::nullopt);
        }
    }
    for (const QString& chatId : chatIds) {
        if (counters_.count(chatId)) continue;
        counters_.emplace(
            chatId,
            std::make_unique<UnreadCounter>(
                chatId,
                [this, chatId](std::optional<int> count) { emit unreadChanged(chatId, count); },
                [this, chatId](bool muted) { emit mutedChanged(chatId, muted); }));
    }
}

QStringList ChatsTabState::countedChats() const {
    QStringList out;
    for (const auto& [id, counter] : counters_) out.append(id);
    return out;
}

void ChatsTabState::requestPeer(const QString& uid) {
    if (peersInFlight_.contains(uid) || peersRead_.contains(uid)) return;
    peersInFlight_.insert(uid);
    base::runDetached(fetchPeer(uid), QStringLiteral("[home] chat peer "));
}

QCoro::Task<> ChatsTabState::fetchPeer(QString uid) {
    QPointer<ChatsTabState> self(this);
    HomeServices* services = &services_;
    std::optional<FsUser> user;
    bool ok = true;
    try {
        user = co_await services->fetchById(uid);
    } catch (const std::exception&) {
        ok = false;  // the row stays without its peer
    }
    if (!self) co_return;
    peersInFlight_.remove(uid);
    peersRead_.insert(uid);
    if (ok) emit peerRead(uid, user);
}

QCoro::Task<FsChat> ChatsTabState::savedMessages() {
    // A copy: the task would move the remembered chat out of the member.
    if (selfChat_) co_return FsChat(*selfChat_);
    co_return co_await ChatsRepo::instance().createOrGetSelfChat();
}

void ChatsTabState::syncContactsOnce() {
    if (!contactSyncPending_) return;
    contactSyncPending_ = false;
    base::runDetached(syncContacts(), QStringLiteral("[home] contacts "));
}

QCoro::Task<> ChatsTabState::syncContacts() {
    QPointer<ChatsTabState> self(this);
    const bool synced = co_await ContactBook::instance().syncIfAllowed(false);
    if (self && synced) emit contactsChanged();
}
