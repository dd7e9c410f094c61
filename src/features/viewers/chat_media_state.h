#pragma once

#include <QObject>
#include <QString>

#include "base/subscription.h"
#include "features/viewers/chat_media_lists.h"

// The chat media screen's state: the chat's newest 500 messages, live, split into the three
// tabs' lists. A stream that fails before its first list leaves the screen loading.
class ChatMediaState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageLimit = 500;

    explicit ChatMediaState(QString chatId, QObject* parent = nullptr);

    void start();
    [[nodiscard]] bool loaded() const { return loaded_; }
    [[nodiscard]] const ChatMediaLists& lists() const { return lists_; }

signals:
    void changed();

private:
    const QString chatId_;
    ChatMediaLists lists_;
    bool loaded_ = false;
    base::Subscription messages_;
};
