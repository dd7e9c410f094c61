#include "base/environment.h"

#include <QtGlobal>
#include <algorithm>
#include <vector>

#include "base/clock.h"

namespace base {
namespace {
Environment* gCurrent = nullptr;

// Oldest first. What a Scope or an environment would make current again may have gone
// meanwhile: it then falls back to the newest one alive, never to a destroyed one.
std::vector<Environment*>& alive() {
    static std::vector<Environment*> environments;
    return environments;
}

Environment* aliveOrNewest(Environment* env) {
    const std::vector<Environment*>& all = alive();
    if (env && std::find(all.begin(), all.end(), env) != all.end()) return env;
    return all.empty() ? nullptr : all.back();
}

}  // namespace

Environment::Environment() : clock_(std::make_shared<SystemClock>()), previous_(gCurrent) {
    alive().push_back(this);
    gCurrent = this;
}

Environment::~Environment() {
    Environment* const after = gCurrent == this ? previous_ : gCurrent;
    // Its instances shut down with this environment current, whatever the caller's is.
    gCurrent = this;
    // Later instances may use earlier ones while they shut down: destroy newest first,
    // keeping the older ones reachable until their own turn.
    while (!creationOrder_.empty()) {
        std::shared_ptr<void> last = std::move(creationOrder_.back());
        creationOrder_.pop_back();
        for (auto it = byType_.begin(); it != byType_.end(); ++it) {
            if (it->second == last) {
                byType_.erase(it);
                break;
            }
        }
        last.reset();
    }
    byType_.clear();
    lifetime_.reset();
    std::vector<Environment*>& all = alive();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    gCurrent = aliveOrNewest(after);
}

Environment& Environment::current() {
    if (!gCurrent) qFatal("No Environment: the program or the test must create one first");
    return *gCurrent;
}

bool Environment::hasCurrent() {
    return gCurrent != nullptr;
}

Environment::Scope::Scope(Environment& env) : previous_(gCurrent) {
    gCurrent = &env;
}

Environment::Scope::~Scope() {
    gCurrent = aliveOrNewest(previous_);
}

void Environment::runIn(Environment* env, const std::weak_ptr<void>& lifetime,
                        const std::function<void()>& fn) {
    if (env && !lifetime.expired()) {
        Scope scope(*env);
        fn();
    } else {
        fn();
    }
}

Environment::Ref Environment::currentRef() {
    if (!gCurrent) return {};
    return Ref{gCurrent, gCurrent->lifetime_};
}

Clock& Environment::clock() {
    return *clock_;
}

void Environment::setClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
}

void Environment::put(std::type_index type, std::shared_ptr<void> instance) {
    auto it = byType_.find(type);
    if (it != byType_.end()) {
        auto pos = std::find(creationOrder_.begin(), creationOrder_.end(), it->second);
        if (pos != creationOrder_.end()) creationOrder_.erase(pos);
    }
    byType_[type] = instance;
    creationOrder_.push_back(std::move(instance));
}

void* Environment::lookup(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second.get();
}

void Environment::remove(std::type_index type) {
    auto it = byType_.find(type);
    if (it == byType_.end()) return;
    auto instance = it->second;
    byType_.erase(it);
    auto pos = std::find(creationOrder_.begin(), creationOrder_.end(), instance);
    if (pos != creationOrder_.end()) creationOrder_.erase(pos);
}

void Environment::missing(const char* typeName) {
    qFatal("Environment has no instance of %s; provide one at start-up", typeName);
}

}  // namespace base
