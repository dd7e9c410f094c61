#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"

// My chat list, followed once for every part of the home screen that shows it (the chats
// tab, the documents page, the group picker of a cancelled meeting). Owned by the home
// screen, or by a page shown on its own; its end ends the listening.
class MyChatsFeed final : public QObject {
    Q_OBJECT
public:
    explicit MyChatsFeed(QObject* parent = nullptr);

    // Starts following (once); the first list comes after it.
    void start();

    // None until the first list has arrived.
    [[nodiscard]] const std::optional<QList<FsChat>>& chats() const { return chats_; }
    // The last failure's text; empty while the list is delivered.
    [[nodiscard]] const QString& error() const { return error_; }

signals:
    void changed();

private:
    std::optional<QList<FsChat>> chats_;
    QString error_;
    base::Subscription sub_;
    bool started_ = false;
};
