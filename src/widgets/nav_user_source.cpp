/*
 * Reads the signed-in user's names and picture address from the users repository and picks the
 * letter that stands in for a picture. A source already in the current environment is used first;
 * otherwise the repository's is put there on first use.
 */
#include "widgets/nav_user_source.h"

#include "base/environment.h"
#include "core/firestore/users_repo.h"

namespace {

class UsersRepoNavUserSource final : public NavUserSource {
public:
    QCoro::Task<std::optional<NavUser>> currentUser() override {
        UsersRepo& users = UsersRepo::instance();
        const std::optional<QString> uid = users.currentUid();
        if (!uid) co_return std::nullopt;
        const std::optional<FsUser> me = co_await users.fetchById(*uid);
        if (!me) co_return std::nullopt;
        co_return NavUser{me->displayName, me->username, me->avatarUrl.value_or(QString())};
    }
};

}  // namespace

NavUserSource& NavUserSource::instance() {
    base::Environment& env = base::Environment::current();
    // Looked up at each call instead of being kept in a static, so the answer follows the current
    // environment.
    if (auto* provided = env.find<NavUserSource>()) return *provided;
    env.provide<NavUserSource>(std::make_shared<UsersRepoNavUserSource>());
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
    // A character outside the basic plane takes two UTF-16 units, so both are kept; "ann" keeps
    // one and gives "A".
    if (source.at(0).isHighSurrogate() && source.size() > 1) length = 2;
    return source.left(length).toUpper();
}
