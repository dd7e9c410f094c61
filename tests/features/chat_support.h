#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <memory>
#include <ostream>

#include "backend/value.h"
#include "core/firestore/fs_message.h"
#include "features/chat/chat_services.h"
#include "features/chat/widgets/bubble.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"

class ChatScreen;
class MessageListView;
namespace ui {
class Navigator;
}

// Readable failures.
namespace chat_testing {

// Two members of one community on one store and clock, with their profiles written as the
// backend holds them: Asha (+15550000001, "asha") and Ben (+15550000002, "ben").
class TwoMembers : public ::testing::Test {
protected:
    TwoMembers();
    ~TwoMembers() override;

    // Runs `call` in `who`'s environment.
    template <typename F>
    auto as(testing_support::TestEnvironment& who, F call) {
        auto scope = who.scope();
        return call();
    }

    // A profile document written past the rules.
    void putUser(const QString& uid, const QString& phone, const QString& username,
                 const QString& displayName);
    void put(const QString& path, const backend::Fields& data);
    [[nodiscard]] backend::DocumentSnapshot stored(const QString& path);

    // The direct chat of Asha and Ben, made by Asha.
    QString directChat();
    // A group of Asha with the others given, made by Asha.
    QString group(const QStringList& others);
    FsMessage sendText(testing_support::TestEnvironment& who, const QString& chatId,
                       const QString& text);

    // The unread count of `who` in a chat by the chat list's rule: others' messages created
    // after their "lastReadAt" (1 January 2000 without one).
    int unreadCount(testing_support::TestEnvironment& who, const QString& chatId);

    // A shown ChatScreen of `who` on its own navigator, for the chat.
    ChatScreen* openChat(testing_support::TestEnvironment& who, const QString& chatId,
                         const QString& title = "Ben", bool deleteIfEmptyOnPop = false);
    void closeChat(testing_support::TestEnvironment& who);

    testing_support::TestEnvironment asha;
    testing_support::TestEnvironment ben{asha};
    QString a;
    QString b;

private:
    struct Window;
    std::unique_ptr<Window> ashaWindow_;
    std::unique_ptr<Window> benWindow_;
    std::unique_ptr<Window>& windowOf(testing_support::TestEnvironment& who);
};

// Presses and releases the left button on what a bubble of the list offers of `kind`, at
// `fraction` of its width.
void clickHit(MessageListView& list, const QString& messageId, BubbleHit::Kind kind,
              double fraction = 0.5);
// A three-second recorded voice note (AAC in MPEG-4), standing in for a microphone.
QByteArray voiceNoteFixture();

// A ChatServices whose uploads are recorded (and optionally refused) instead of stored.
class ScriptedChatServices final : public ChatServices {
public:
    struct Upload {
        QString chatId;
        QString name;
        QString mimeType;
        FsMsgType type;
        QString filePath;  // empty for bytes
        qsizetype bytes = 0;
        bool temporary = false;  // deleted once sent

        friend bool operator==(const Upload&, const Upload&) = default;
    };

    ScriptedChatServices() : real_(ChatServices::makeDefault()) {}

    [[nodiscard]] std::optional<QString> currentUid() const override { return real_->currentUid(); }
    QCoro::Task<std::optional<FsUser>> fetchUser(QString uid) override;
    QCoro::Task<QString> startUploadFromBytes(QByteArray bytes, QString chatId, QString fileName,
                                              QString mimeType, FsMsgType type) override;
    QCoro::Task<QString> startUploadFromFile(QString chatId, QString filePath, QString fileName,
                                             QString mimeType, FsMsgType type) override;
    QCoro::Task<QString> startUploadFromTemporaryFile(QString chatId, QString filePath,
                                                      QString fileName, QString mimeType,
                                                      FsMsgType type) override;
    QCoro::Task<> cancelUpload(QString messageId) override;
    QCoro::Task<> retryUpload(QString messageId) override;

    QList<Upload> uploads;
    QStringList cancelled;
    QStringList retried;
    int userLookups = 0;
    QStringList lookedUp;  // the uid of every look-up, in order
    QString refuseWith;    // a non-empty text refuses every upload with it
    bool failLookups = false;

private:
    std::unique_ptr<ChatServices> real_;
};

}  // namespace chat_testing
