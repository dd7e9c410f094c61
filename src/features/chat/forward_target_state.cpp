#include "features/chat/forward_target_state.h"

#include <QPointer>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_targets_feed.h"
#include "features/chat/forward_plan.h"

ForwardTargetState::ForwardTargetState(QList<FsMessage> messages, QObject* parent)
    : QObject(parent),
      messages_(std::move(messages)),
      chats_(ChatsRepo::instance()),
      isStorageUrl_([storage = &backend::Backend::instance().storage()](const QString& url) {
          return storage->isStorageUrl(url);
      }),
      feed_(new ChatTargetsFeed(QString(), this)) {
    connect(feed_, &ChatTargetsFeed::changed, this, &ForwardTargetState::changed);
}

ForwardTargetState::~ForwardTargetState() = default;

void ForwardTargetState::start() {
    feed_->start();
}

QString ForwardTargetState::title() const {
    return forward_plan::title(isSelectionMode(), int(selection_.ids().size()),
                               int(messages_.size()));
}

void ForwardTargetState::setMultiSelect(bool on) {
    if (on == multiSelect_) return;
    multiSelect_ = on;
    if (!on) selection_.clear();
    emit changed();
}

void ForwardTargetState::tap(const ChatTargetEntry& entry) {
    if (!isSelectionMode()) {
        base::runDetached(forward({entry}), QStringLiteral("[forward] send "));
        return;
    }
    selection_.toggle(entry);
    emit changed();
}

void ForwardTargetState::longPress(const ChatTargetEntry& entry) {
    if (selection_.add(entry)) emit changed();
}

QCoro::Task<> ForwardTargetState::forwardToSelected() {
    // Nothing to forward to: the button is disabled at 0, and a stray press does nothing.
    if (sending_ || selection_.isEmpty()) co_return;
    QPointer<ForwardTargetState> self(this);
    QList<ChatTargetEntry> chosen;
    try {
        const QList<ChatTargetEntry> all = co_await feed_->freshEntries();
        if (!self) co_return;
        chosen = selection_.among(all);
    } catch (const std::exception& e) {
        if (self) emit failed(failureText(FailedAction::Forward, e));
        co_return;
    }
    co_await forward(std::move(chosen));
}

QCoro::Task<> ForwardTargetState::forward(QList<ChatTargetEntry> entries) {
    if (sending_) co_return;
    QPointer<ForwardTargetState> self(this);
    sending_ = true;
    emit changed();
    ChatsRepo& chats = chats_;
    const QList<FsMessage> messages = messages_;
    const std::function<bool(const QString&)> isStorageUrl = isStorageUrl_;
    QSet<QString> skipped;
    try {
        for (const ChatTargetEntry& entry : entries) {
            for (const FsMessage& selectedCopy : messages) {
                // The selection is a snapshot: a message deleted since is not spread further.
                std::optional<FsMessage> now =
                    co_await chats.getMessage(selectedCopy.chatId, selectedCopy.id);
                const FsMessage m = now.value_or(selectedCopy);
                switch (forward_plan::actionFor(m, isStorageUrl)) {
                    case forward_plan::Action::SendText:
                        co_await chats.sendText(entry.chat.id, *m.body);
                        break;
                    case forward_plan::Action::Relink:
                        co_await chats.sendAttachment(
                            entry.chat.id, *m.attachmentUrl, m.body,
                            m.attachmentName.value_or(QStringLiteral("shared")),
                            m.mimeType.value_or(QString()), m.attachmentSizeBytes.value_or(0),
                            m.type);
                        break;
                    case forward_plan::Action::Skip:
                        skipped.insert(m.id);
                        break;
                }
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        sending_ = false;
        emit changed();
        emit failed(failureText(FailedAction::Forward, e));
        co_return;
    }
    if (!self) co_return;
    // With no chat chosen nothing was looked at: every message counts as forwarded to none.
    const QString report =
        forward_plan::report(int(messages.size()), int(skipped.size()), int(entries.size()));
    emit done(entries.size() == 1 ? std::optional<ChatTargetEntry>(entries.first()) : std::nullopt,
              report);
}
