#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace base {

class Clock;

// The one place that holds the process-wide instances: the clock, the backend, every
// platform service, and each repository and service created on first use. The program
// has one environment; each test builds its own, so nothing global leaks between tests.
//
// get<T>() gives the provided instance of T, or creates T on first use when T can be
// built without arguments. Instances are destroyed in reverse order of their creation.
class Environment final {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The environment that instance() accessors use: the newest one alive, or the one a
    // Scope made current.
    [[nodiscard]] static Environment& current();
    [[nodiscard]] static bool hasCurrent();

    // Makes an environment current while it lives. Two members in one test each have their
    // own environment; callbacks of listeners and timers run in the one that set them up.
    class Scope final {
    public:
        explicit Scope(Environment& env);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Environment* previous_;
    };

    // A handle that tells whether this environment still exists.
    [[nodiscard]] std::weak_ptr<void> lifetime() const { return lifetime_; }
    // Runs fn with `env` current when it still exists, else runs it as is.
    static void runIn(Environment* env, const std::weak_ptr<void>& lifetime,
                      const std::function<void()>& fn);
    // The current environment and its lifetime, for callbacks that run later.
    struct Ref {
        Environment* env = nullptr;
        std::weak_ptr<void> lifetime;
        void run(const std::function<void()>& fn) const { runIn(env, lifetime, fn); }
    };
    [[nodiscard]] static Ref currentRef();

    [[nodiscard]] Clock& clock();
    // The clock itself, for what may outlive this environment (a timer of a task left running).
    [[nodiscard]] std::shared_ptr<Clock> sharedClock() const { return clock_; }
    void setClock(std::shared_ptr<Clock> clock);

    template <typename T>
    void provide(std::shared_ptr<T> instance) {
        put(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(instance)));
    }
    template <typename T>
    void provide(std::unique_ptr<T> instance) {
        provide<T>(std::shared_ptr<T>(std::move(instance)));
    }

    template <typename T>
    [[nodiscard]] T* find() {
        return static_cast<T*>(lookup(std::type_index(typeid(T))));
    }

    template <typename T>
    [[nodiscard]] T& get() {
        if (T* existing = find<T>()) return *existing;
        if constexpr (std::is_default_constructible_v<T>) {
            auto created = std::make_shared<T>();
            T& ref = *created;
            put(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(created)));
            return ref;
        } else {
            missing(typeid(T).name());
        }
    }

    // Drops the instance of T (a test resets a service it wants created anew).
    template <typename T>
    void reset() {
        remove(std::type_index(typeid(T)));
    }

private:
    void put(std::type_index type, std::shared_ptr<void> instance);
    void* lookup(std::type_index type) const;
    void remove(std::type_index type);
    [[noreturn]] static void missing(const char* typeName);

    std::shared_ptr<Clock> clock_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> byType_;
    std::vector<std::shared_ptr<void>> creationOrder_;
    Environment* previous_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace base
