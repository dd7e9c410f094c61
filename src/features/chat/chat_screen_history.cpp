#include <QPointer>

#include "base/async.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen_state.h"

// The conversation's history beyond its newest messages: pages loaded as the member scrolls
// up (or back to a message it was opened at), each one kept live by a query over its own
// span of creation times, so that the spans meet without a gap or an overlap.

void ChatScreenState::applyMessages() {
    QList<FsMessage> all;
    qsizetype size = newest_.size();
    for (const auto& page : pages_) size += page->messages.size();
    all.reserve(size);
    for (auto it = pages_.crbegin(); it != pages_.crend(); ++it) all.append((*it)->messages);
    all.append(newest_);
    messages_ = std::move(all);
    maybeMarkRead();
    maybeResolveSenderNames();
    rebuildRows();
}

void ChatScreenState::loadOlder() {
    if (!alive() || loadingOlder_ || historyComplete_ || phase_ != ListPhase::Ready) return;
    base::runDetached(fetchOlder(std::nullopt), QStringLiteral("[chat] older messages "));
}

QCoro::Task<> ChatScreenState::fetchOlder(std::optional<base::DateTime> backTo) {
    if (loadingOlder_ || historyComplete_) co_return;
    // The span below the oldest one loaded; the newest messages' oldest before any page.
    std::optional<base::DateTime> before;
    if (!pages_.empty())
        before = pages_.back()->from;
    else if (!newest_.isEmpty())
        before = newest_.first().createdAt;
    if (!before) co_return;
    loadingOlder_ = true;
    QPointer<ChatScreenState> self(this);
    const QString chatId = args_.chatId;
    QList<FsMessage> older;
    try {
        older = co_await chats_.getMessagesBefore(chatId, *before, kHistoryPage, backTo);
    } catch (const std::exception& e) {
        if (!self || !alive()) co_return;
        // The next scroll asks again.
        loadingOlder_ = false;
        base::log(QStringLiteral("[chat] older messages: ") + failureWords(e));
        co_return;
    }
    if (!self || !alive()) co_return;
    loadingOlder_ = false;
    if (older.isEmpty()) {
        historyComplete_ = !backTo;
        co_return;
    }
    if (!backTo && older.size() < kHistoryPage) historyComplete_ = true;

    auto page = std::make_unique<HistoryPage>();
    page->from = older.first().createdAt;
    page->before = *before;
    page->messages = std::move(older);
    HistoryPage* live = page.get();
    page->sub = chats_.watchMessagesFrom(chatId, page->from, page->before)
                    .listen(
                        [this, live](const QList<FsMessage>& messages) {
                            if (!alive()) return;
                            live->messages = messages;
                            applyMessages();
                        },
                        // The page keeps what it showed.
                        [](std::exception_ptr) {});
    pages_.push_back(std::move(page));
    if (!newestFrom_) {
        // The newest window would slide away from the history as messages arrive: from now
        // on it is every message from the first page's end on.
        newestFrom_ = *before;
        messagesSub_ =
            chats_.watchMessagesFrom(chatId, *before)
                .listen([this](const QList<FsMessage>& messages) { onMessages(messages); },
                        [this](std::exception_ptr error) { onMessagesFailed(error); });
    }
    applyMessages();
}

QCoro::Task<> ChatScreenState::openAtMessage(QString messageId) {
    QPointer<ChatScreenState> self(this);
    if (!messageById(messageId) && !loadingOlder_) {
        // No page is loaded by scrolling meanwhile: the one that reaches the message comes next.
        loadingOlder_ = true;
        std::optional<FsMessage> target;
        try {
            target = co_await chats_.getMessage(args_.chatId, messageId);
        } catch (const std::exception&) {
            // The conversation stays at its newest messages.
        }
        if (!self || !alive()) co_return;
        loadingOlder_ = false;
        if (!target) co_return;
        // Every message from it on, in one page.
        if (!messageById(messageId)) co_await fetchOlder(target->createdAt);
        if (!self || !alive()) co_return;
    }
    if (messageById(messageId)) emit messageFocusRequested(messageId);
}
