/*
 * Backs the conversation's user look-ups and uploads with the repository and coordinator of the
 * environment. ChatServices::instance() returns the object already provided to the current
 * environment, or makes the default one and provides it on first use. The default forwards each
 * call, and a failure travels through co_await to whoever awaits the task.
 */
#include "features/chat/chat_services.h"

#include "backend/backend.h"
#include "base/environment.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/users_repo.h"
#include "core/uploads/upload_coordinator.h"

namespace {

// The users repository and the upload coordinator of the environment.
class RepoChatServices final : public ChatServices {
public:
    // The three references are taken once, here, so the backend, repository and coordinator must
    // outlive this object.
    RepoChatServices()
        : backend_(backend::Backend::instance()),
          users_(UsersRepo::instance()),
          uploads_(UploadCoordinator::instance()) {}

    [[nodiscard]] std::optional<QString> currentUid() const override {
        // The leading :: is needed: a plain currentUid would find this member, which hides the
        // free function. The uid is asked for on each call and not kept.
        return ::currentUid(backend_);
    }

    QCoro::Task<std::optional<FsUser>> fetchUser(QString uid) override {
        co_return co_await users_.fetchById(uid);
    }

    // The arguments come by value, here and in the other tasks, because the coroutine frame then
    // owns them until the inner task ends; references to a caller's temporaries could dangle after
    // the first suspension.
    QCoro::Task<QString> startUploadFromBytes(QByteArray bytes, QString chatId, QString fileName,
                                              QString mimeType, FsMsgType type) override {
        co_return co_await uploads_.startFromBytes(bytes, chatId, fileName, mimeType, type);
    }

    QCoro::Task<QString> startUploadFromFile(QString chatId, QString filePath, QString fileName,
                                             QString mimeType, FsMsgType type) override {
        co_return co_await uploads_.startFromFile(chatId, filePath, fileName, mimeType, type);
    }

    QCoro::Task<QString> startUploadFromTemporaryFile(QString chatId, QString filePath,
                                                      QString fileName, QString mimeType,
                                                      FsMsgType type) override {
        co_return co_await uploads_.startFromTemporaryFile(chatId, filePath, fileName, mimeType,
                                                           type);
    }

    QCoro::Task<> cancelUpload(QString messageId) override { co_await uploads_.cancel(messageId); }

    QCoro::Task<> retryUpload(QString messageId) override { co_await uploads_.retry(messageId); }

private:
    backend::Backend& backend_;
    UsersRepo& users_;
    UploadCoordinator& uploads_;
};

}  // namespace

std::unique_ptr<ChatServices> ChatServices::makeDefault() {
    return std::make_unique<RepoChatServices>();
}

ChatServices& ChatServices::instance() {
    base::Environment& env = base::Environment::current();
    // A replacement provided before the first call is found here, and the default is then never
    // built.
    if (auto* provided = env.find<ChatServices>()) return *provided;
    env.provide<ChatServices>(std::shared_ptr<ChatServices>(makeDefault()));
    return *env.find<ChatServices>();
}
