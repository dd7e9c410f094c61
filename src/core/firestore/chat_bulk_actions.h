#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>

#include "backend/value.h"
#include "base/date_time.h"

namespace backend {
class Backend;
}

// The settings' actions over every chat I belong to: archive all, mute all and delete all
// my own messages. Chats go one after another and a chat that fails is skipped, so each
// answer counts only what was really written. One instance per environment.
class ChatBulkActions final {
public:
    // The most writes one batch may carry.
    static constexpr int kBatchLimit = 500;

    struct Outcome {
        int count = 0;   // chats archived or muted; messages deleted
        int chats = 0;   // chats that succeeded
        int failed = 0;  // chats skipped after a failure
    };

    ChatBulkActions();
    [[nodiscard]] static ChatBulkActions& instance();

    // The ids of the chats whose members include me; none with nobody signed in.
    [[nodiscard]] QCoro::Task<QStringList> myChatIds();
    [[nodiscard]] QCoro::Task<Outcome> archiveAll();
    [[nodiscard]] QCoro::Task<Outcome> muteAllUntil(base::DateTime until);
    // Deletes for everyone each message I sent that is not deleted yet, in batches of at
    // most kBatchLimit; the messages of others are never touched.
    [[nodiscard]] QCoro::Task<Outcome> deleteAllMyMessages();

private:
    [[nodiscard]] QCoro::Task<Outcome> mergeIntoMyMemberDocs(QString field, backend::Value value);

    backend::Backend& backend_;
};
