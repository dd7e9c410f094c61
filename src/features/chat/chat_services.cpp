#include "features/chat/chat_services.h"

#include "backend/backend.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

#if __has_include("core/firestore/users_repo.h")
#include "core/firestore/users_repo.h"
#define ZELQO_CHAT_HAS_USERS_REPO 1
#endif
#if __has_include("core/uploads/upload_coordinator.h")
#include "core/uploads/upload_coordinator.h"
#define ZELQO_CHAT_HAS_UPLOADS 1
#endif

namespace {

// The users repository and the upload coordinator of the environment.
class RepoChatServices final : public ChatServices {
public:
    RepoChatServices() : backend_(backend::Backend::instance()) {}

    [[nodiscard]] std::optional<QString> currentUid() const override { return ::currentUid(backend_); }

    QCoro::Task<std::optional<FsUser>> fetchUser(QString uid) override {
#ifdef ZELQO_CHAT_HAS_USERS_REPO
        co_return co_await UsersRepo::instance().fetchById(uid);
#else
        if (!FirestorePaths::isValidId(uid)) co_return std::nullopt;
        const backend::DocumentSnapshot doc = co_await FirestorePaths::user(uid).get();
        if (!doc.exists()) co_return std::nullopt;
        co_return FsUser::fromDoc(doc);
#endif
    }

    QCoro::Task<QString> startUploadFromBytes(QByteArray bytes, QString chatId, QString fileName,
                                              QString mimeType, FsMsgType type) override {
#ifdef ZELQO_CHAT_HAS_UPLOADS
        co_return co_await UploadCoordinator::instance().startFromBytes(bytes, chatId, fileName, mimeType, type);
#else
        throw base::StateError(QStringLiteral("Uploads are not available yet"));
        co_return QString();
#endif
    }

    QCoro::Task<QString> startUploadFromFile(QString chatId, QString filePath, QString fileName,
                                             QString mimeType, FsMsgType type) override {
#ifdef ZELQO_CHAT_HAS_UPLOADS
        co_return co_await UploadCoordinator::instance().startFromFile(chatId, filePath, fileName, mimeType, type);
#else
        throw base::StateError(QStringLiteral("Uploads are not available yet"));
        co_return QString();
#endif
    }

    QCoro::Task<> cancelUpload(QString messageId) override {
#ifdef ZELQO_CHAT_HAS_UPLOADS
        co_await UploadCoordinator::instance().cancel(messageId);
#endif
        co_return;
    }

    QCoro::Task<> retryUpload(QString messageId) override {
#ifdef ZELQO_CHAT_HAS_UPLOADS
        co_await UploadCoordinator::instance().retry(messageId);
#endif
        co_return;
    }

private:
    backend::Backend& backend_;
};

}  // namespace

ChatServices& ChatServices::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<ChatServices>()) return *provided;
    env.provide<ChatServices>(std::make_shared<RepoChatServices>());
    return *env.find<ChatServices>();
}
