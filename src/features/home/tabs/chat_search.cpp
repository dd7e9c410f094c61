/*
 * Runs the chat search in the background and publishes its outcome through signals. run() starts a
 * coroutine that reads the peers, filters the entries and stores them, provided its generation
 * number is still the current one. Both run() and cancel() raise that number, which makes older
 * searches end silently instead of being aborted. cancel() leaves the last query and results in
 * place.
 */
#include "features/home/tabs/chat_search.h"

#include <QPointer>
#include <vector>

#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "features/home/home_services.h"

ChatSearch::ChatSearch(QObject* parent) : QObject(parent), services_(HomeServices::instance()) {}

void ChatSearch::run(QList<FsChat> chats, std::optional<QString> me, QString query) {
    query_ = query;
    const quint64 generation = ++generation_;
    // Set before the search starts, because the coroutine may finish at once, for instance when no
    // chat has a peer, and would then clear the flag first.
    setResolving(true);
    base::runDetached(search(std::move(chats), std::move(me), std::move(query), generation),
                      QStringLiteral("[home] chat search "));
}

void ChatSearch::cancel() {
    ++generation_;
    setResolving(false);
}

QCoro::Task<> ChatSearch::search(QList<FsChat> chats, std::optional<QString> me, QString query,
                                 quint64 generation) {
    // The object may be destroyed during the await, so self is tested before generation_, a
    // member, is read. If a second run raises the generation from 1 to 2, the first search finds 1
    // != 2 and stops.
    QPointer<ChatSearch> self(this);
    ContactBook* book = &ContactBook::instance();
    const PhoneBookName nameFor = [book](const QString& phone) { return book->nameFor(phone); };
    QList<FilteredEntry> entries = co_await resolve(&services_, std::move(chats), me, nameFor);
    if (!self || generation != generation_) co_return;
    // Stored before either signal, so a listener to resolvingChanged already sees the new results.
    results_ = matchingEntries(std::move(entries), query);
    setResolving(false);
    emit resultsChanged();
}

QCoro::Task<QList<FilteredEntry>> ChatSearch::resolve(HomeServices* services, QList<FsChat> chats,
                                                      std::optional<QString> me,
                                                      PhoneBookName nameFor) {
    std::vector<QCoro::Task<std::optional<FsUser>>> peers;  // started together
    std::vector<bool> hasPeer;
    peers.reserve(size_t(chats.size()));
    for (const FsChat& chat : chats) {
        const std::optional<QString> peerId = peerIdOf(chat, me);
        hasPeer.push_back(peerId.has_value());
        if (peerId) peers.push_back(peerOf(services, *peerId));
    }
    QList<FilteredEntry> out;
    out.reserve(chats.size());
    // Counts the started tasks, not the chats. For direct, group, direct there are two tasks, and
    // the third chat takes peers[1].
    size_t next = 0;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        std::optional<FsUser> peer;
        if (hasPeer[size_t(i)]) peer = co_await peers[next++];
        out.append(FilteredEntry::of(chats[i], std::move(peer), nameFor));
    }
    co_return out;
}

QCoro::Task<std::optional<FsUser>> ChatSearch::peerOf(HomeServices* services, QString uid) {
    try {
        // Awaited inside the try so that a failed read is caught here; otherwise it would end the
        // loop in resolve() and lose the other chats too.
        co_return co_await services->fetchById(uid);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void ChatSearch::setResolving(bool resolving) {
    if (resolving == resolving_) return;
    resolving_ = resolving;
    emit resolvingChanged(resolving);
}
