/*
 * Connects the share code to the root navigator through two adapters that are registered in the
 * current environment on demand. One takes files from a location and checks the sign-in before it
 * navigates; the other reports the top page and pushes the share target. Both look the navigator
 * up on each call and do nothing without one.
 */
#include "routes/share_handoff.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/environment.h"
#include "base/log.h"
#include "core/navigation/route_paths.h"
#include "core/sharing/share_navigator.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"

namespace {

// Opens the share target on the root navigator when a member (not the anonymous identity
// of a desktop waiting for pairing) is signed in; otherwise drops the files and lets the
// splash route.
class NavigatorShareHandoff final : public ShareHandoff {
public:
    NavigatorShareHandoff() : backend_(backend::Backend::instance()) {}

    void handOver(QList<ShareTargetFile> files) override {
        ui::Navigator* nav = ui::NavigatorKey::root().navigator();
        if (!nav || files.isEmpty()) return;
        const std::optional<backend::AuthUser> user = backend_.auth().currentUser();
        if (!user || user->isAnonymous) {
            base::log(QStringLiteral("[share] dropping payload — no signed-in user"));
            nav->go(route_paths::kSplash);
            return;
        }
        // The route's extra carries this exact list type. ShareTargetFile is an alias of
        // IncomingShareFile, so pushShareTarget() sends the same type, and a reader that matches
        // types exactly accepts both.
        nav->go(route_paths::kShareTarget, QVariant::fromValue(files));
    }

private:
    backend::Backend& backend_;
};

class RootShareNavigator final : public ShareNavigator {
public:
    [[nodiscard]] std::optional<QString> currentPath() const override {
        ui::Navigator* nav = ui::NavigatorKey::root().navigator();
        // An empty navigator has no top page, and its index would be -1; with three pages the top
        // one is at index 2.
        if (!nav || nav->depth() == 0) return std::nullopt;
        return nav->patternAt(nav->depth() - 1);
    }

    // Unlike handOver(), this does not look at who is signed in.
    void pushShareTarget(QList<IncomingShareFile> files) override {
        ui::Navigator* nav = ui::NavigatorKey::root().navigator();
        if (!nav || files.isEmpty()) return;
        nav->push(route_paths::kShareTarget, QVariant::fromValue(files));
    }
};

}  // namespace

void provideShareNavigator() {
    base::Environment& env = base::Environment::current();
    // An existing provider wins, so a repeated call changes nothing.
    if (env.find<ShareNavigator>()) return;
    env.provide<ShareNavigator>(std::make_shared<RootShareNavigator>());
}

ShareHandoff& ShareHandoff::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<ShareHandoff>()) return *provided;
    // The environment shares ownership of the fallback, so later calls find the same object.
    env.provide<ShareHandoff>(std::make_shared<NavigatorShareHandoff>());
    return *env.find<ShareHandoff>();
}
