/*
 * Resolves the chat stream into target entries and publishes them through changed(). A new chat
 * list or a changed contact book starts a new resolve, and only the latest one may store its
 * result. start() is to be called once, as a second call would connect to the contact book again.
 */
#include "features/chat/chat_targets_feed.h"

#include <QPointer>

#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_services.h"

ChatTargetsFeed::ChatTargetsFeed(QString logTag, QObject* parent)
    : QObject(parent),
      logTag_(std::move(logTag)),
      chats_(ChatsRepo::instance()),
      services_(ChatServices::instance()),
      contacts_(ContactBook::instance()) {}

ChatTargetsFeed::~ChatTargetsFeed() = default;

void ChatTargetsFeed::start() {
    chatsSub_ = chats_.watchMyChats().listen(
        [this](const QList<FsChat>& chats) {
            latest_ = chats;
            base::runDetached(resolve(chats, ++generation_), QStringLiteral("[targets] resolve "));
        },
        [](std::exception_ptr) {});
    // A contact saved while the program runs renames its chat here too.
    connect(&contacts_, &ContactBook::changed, this, [this] {
        // Before the stream's first list there is nothing to rename.
        if (latest_)
            base::runDetached(resolve(*latest_, ++generation_),
                              QStringLiteral("[targets] resolve "));
    });
}

QCoro::Task<> ChatTargetsFeed::resolve(QList<FsChat> chats, quint64 generation) {
    QPointer<ChatTargetsFeed> self(this);
    QList<ChatTargetEntry> entries = co_await chat_targets::resolveAll(
        std::move(chats), services_.currentUid(), services_, contacts_, logTag_);
    // Resolves may finish out of order: if run 1 ends after run 2 has begun, 1 != 2 and its
    // outdated entries are dropped.
    if (!self || generation != generation_) co_return;
    entries_ = std::move(entries);
    loaded_ = true;
    emit changed();
}

QCoro::Task<QList<ChatTargetEntry>> ChatTargetsFeed::freshEntries() {
    // Copied out of the members before the first await, so the rest still works if the feed is
    // destroyed meanwhile.
    ChatServices& services = services_;
    const ContactBook& contacts = contacts_;
    const QString tag = logTag_;
    QList<FsChat> chats = co_await base::firstValue(chats_.watchMyChats());
    co_return co_await chat_targets::resolveAll(std::move(chats), services.currentUid(), services,
                                                contacts, tag);
}
