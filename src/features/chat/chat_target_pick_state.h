#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

#include "features/chat/chat_target_entry.h"
#include "features/chat/chat_target_selection.h"

class ChatTargetsFeed;

// "Pick chats and send" without widgets, behind Forward and Share: the chats to choose from,
// the selection, the multi-select switch and the one send at a time. What is sent, and how a
// failure reads, is the subclass's.
class ChatTargetPickState : public QObject {
    Q_OBJECT
public:
    ~ChatTargetPickState() override;

    void start();

    [[nodiscard]] ChatTargetsFeed& feed() const { return *feed_; }
    [[nodiscard]] const QSet<QString>& selected() const { return selection_.ids(); }
    [[nodiscard]] bool multiSelect() const { return multiSelect_; }
    [[nodiscard]] bool isSelectionMode() const { return multiSelect_ || !selection_.isEmpty(); }
    [[nodiscard]] bool isSending() const { return sending_; }

    void setMultiSelect(bool on);
    // In selection mode it toggles the chat; otherwise it sends to it at once.
    void tap(const ChatTargetEntry& entry);
    void longPress(const ChatTargetEntry& entry);
    // The floating button: the selected chats as listed now.
    QCoro::Task<> sendToSelected();
    // Sends to every chat, one after the other; a second call while one runs does nothing.
    QCoro::Task<> sendTo(QList<ChatTargetEntry> entries);

signals:
    void changed();
    // Sending is over: home, and the one chat when exactly one was chosen.
    void done(const std::optional<ChatTargetEntry>& openChat, const QString& report);

protected:
    // `feedTag` names the feed's log lines (none when empty), `sendTag` a tap's detached send.
    ChatTargetPickState(const QString& feedTag, QString sendTag, bool multiSelect, QObject* parent);

    // Sends to `entries`; a failure is thrown. The report for done(), or nothing when there
    // was nothing to send (the subclass has ended sending and said why).
    virtual QCoro::Task<std::optional<QString>> deliver(QList<ChatTargetEntry> entries) = 0;
    virtual void sendFailed(const std::exception& failure) = 0;

    // For a send of the subclass's own (not to chats).
    bool beginSending();
    void endSending();

private:
    QString sendTag_;
    ChatTargetsFeed* feed_;
    ChatTargetSelection selection_;
    bool multiSelect_;
    bool sending_ = false;
};
