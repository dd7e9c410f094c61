#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "features/home/tabs/docs_texts.h"

class MyChatsFeed;

// The documents page's data without widgets: follows my chat list (the home screen's, or one
// of its own) and, for each listed chat, its newest 100 messages, keeping the attachments that
// are not deleted. A chat that leaves the list takes its documents with it. Owned by the
// documents page; its end ends every listener.
class DocsState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessagesPerChat = 100;

    // Without a feed the state follows the chat list itself.
    explicit DocsState(MyChatsFeed* chats = nullptr, QObject* parent = nullptr);

    // Starts following the chat list (once).
    void start();

    // The search field's text; kept without surrounding blanks.
    void setSearch(const QString& text);
    [[nodiscard]] const QString& search() const { return search_; }
    void setFilter(DocFilter filter);
    [[nodiscard]] DocFilter filter() const { return filter_; }

    // The documents to show: all chats' attachments, newest first, that fit the filter and
    // the search.
    [[nodiscard]] QList<FsMessage> filtered() const;
    [[nodiscard]] std::optional<FsChat> chatOf(const QString& chatId) const;
    [[nodiscard]] QStringList followedChats() const;

    // A new chat list (the chat-list subscription calls it; tests may too).
    void onChatsChanged(const QList<FsChat>& chats);

signals:
    void changed();

private:
    void onMessages(const QString& chatId, const QList<FsMessage>& attachments);

    QString search_;
    DocFilter filter_ = DocFilter::All;
    std::map<QString, base::Subscription> messageSubs_;
    QHash<QString, QList<FsMessage>> docs_;
    QHash<QString, FsChat> chats_;
    MyChatsFeed* chatsFeed_;
    bool started_ = false;
};
