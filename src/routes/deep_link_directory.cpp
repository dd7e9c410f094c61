#include "routes/deep_link_directory.h"

#include "backend/backend.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"

namespace {

// Stands in until the repositories are wired: every lookup that needs them fails.
class UnwiredDeepLinkDirectory final : public DeepLinkDirectory {
public:
    UnwiredDeepLinkDirectory() : backend_(backend::Backend::instance()) {}

    QCoro::Task<std::optional<LinkedUser>> fetchByUsername(QString) override {
        throw base::StateError(QStringLiteral("Looking up users is not available yet"));
        co_return std::nullopt;
    }
    QCoro::Task<QString> createOrGetDirect(QString) override {
        throw base::StateError(QStringLiteral("Opening chats is not available yet"));
        co_return QString();
    }
    QCoro::Task<std::optional<LinkedChat>> getChat(QString) override {
        throw base::StateError(QStringLiteral("Looking up chats is not available yet"));
        co_return std::nullopt;
    }
    [[nodiscard]] std::optional<QString> currentUid() const override {
        return ::currentUid(backend_);
    }
    [[nodiscard]] std::optional<QString> contactNameFor(const QString&) const override {
        return std::nullopt;
    }

private:
    backend::Backend& backend_;
};

}  // namespace

DeepLinkDirectory& DeepLinkDirectory::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<DeepLinkDirectory>()) return *provided;
    env.provide<DeepLinkDirectory>(std::make_shared<UnwiredDeepLinkDirectory>());
    return *env.find<DeepLinkDirectory>();
}
