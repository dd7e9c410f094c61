/*
 * Runs the choice of target chats and the sending to them. Taps and long presses change the
 * selection or start a send; both ways of sending meet in sendTo, which lets one run at a time and
 * leaves the work to the subclass's deliver. The object may be destroyed during any await, so each
 * coroutine checks a QPointer before it touches members again.
 */
#include "features/chat/chat_target_pick_state.h"

#include <QPointer>

#include "base/async.h"
#include "features/chat/chat_targets_feed.h"

ChatTargetPickState::ChatTargetPickState(const QString& feedTag, QString sendTag, bool multiSelect,
                                         QObject* parent)
    : QObject(parent),
      sendTag_(std::move(sendTag)),
      feed_(new ChatTargetsFeed(feedTag, this)),
      multiSelect_(multiSelect) {
    connect(feed_, &ChatTargetsFeed::changed, this, &ChatTargetPickState::changed);
}

ChatTargetPickState::~ChatTargetPickState() = default;

void ChatTargetPickState::start() {
    feed_->start();
}

void ChatTargetPickState::setMultiSelect(bool on) {
    if (on == multiSelect_) return;
    multiSelect_ = on;
    // Needed to leave selection mode, which also lasts while any chat is ticked.
    if (!on) selection_.clear();
    emit changed();
}

void ChatTargetPickState::tap(const ChatTargetEntry& entry) {
    // With multi-select off, a first tap on A sends to A. After a long press on A, a tap on B
    // ticks B, and once both are unticked a tap sends again.
    if (!isSelectionMode()) {
        base::runDetached(sendTo({entry}), sendTag_);
        return;
    }
    selection_.toggle(entry);
    emit changed();
}

void ChatTargetPickState::longPress(const ChatTargetEntry& entry) {
    if (selection_.add(entry)) emit changed();
}

QCoro::Task<> ChatTargetPickState::sendToSelected() {
    // Nothing to send to: the button is disabled at 0, and a stray press does nothing.
    if (sending_ || selection_.isEmpty()) co_return;
    QPointer<ChatTargetPickState> self(this);
    QList<ChatTargetEntry> chosen;
    try {
        const QList<ChatTargetEntry> all = co_await feed_->freshEntries();
        if (!self) co_return;
        // Ticked chats that are gone from the fresh list drop out here.
        chosen = selection_.among(all);
    } catch (const std::exception& e) {
        // This call hasn't begun sending yet, so there is nothing to end.
        if (self) sendFailed(e);
        co_return;
    }
    co_await sendTo(std::move(chosen));
}

QCoro::Task<> ChatTargetPickState::sendTo(QList<ChatTargetEntry> entries) {
    // Checked here as well because another send may have begun while sendToSelected awaited the
    // list.
    if (!beginSending()) co_return;
    QPointer<ChatTargetPickState> self(this);
    std::optional<QString> report;
    try {
        report = co_await deliver(entries);
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Ended before the failure is reported, so sendFailed already finds isSending() false.
        endSending();
        sendFailed(e);
        co_return;
    }
    if (!self || !report) co_return;
    emit done(entries.size() == 1 ? std::optional<ChatTargetEntry>(entries.first()) : std::nullopt,
              *report);
}

bool ChatTargetPickState::beginSending() {
    if (sending_) return false;
    sending_ = true;
    emit changed();
    return true;
}

void ChatTargetPickState::endSending() {
    sending_ = false;
    emit changed();
}
