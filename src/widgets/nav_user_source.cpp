#include "widgets/nav_user_source.h"

#include "base/environment.h"

namespace {

// Stands in until the users repository is wired: no record, so the item shows "?".
class NoNavUserSource final : public NavUserSource {
public:
    QCoro::Task<std::optional<NavUser>> currentUser() override { co_return std::nullopt; }
};

}  // namespace

NavUserSource& NavUserSource::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<NavUserSource>()) return *provided;
    env.provide<NavUserSource>(std::make_shared<NoNavUserSource>());
    return *env.find<NavUserSource>();
}

QString NavUserSource::monogram(const std::optional<NavUser>& user) {
    if (!user) return QStringLiteral("?");
    const QString name = user->displayName.trimmed();
    const QString handle = user->username.trimmed();
    const QString source = !name.isEmpty() ? name : handle;
    if (source.isEmpty()) return QStringLiteral("?");
    // One user-perceived character, so that a name opening with an emoji or an accented
    // letter is not cut in half.
    int length = 1;
    if (source.at(0).isHighSurrogate() && source.size() > 1) length = 2;
    return source.left(length).toUpper();
}
