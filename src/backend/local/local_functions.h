#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "backend/functions.h"
#include "backend/local/identity_level.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;
class LocalAuth;
class LocalFirestore;
class LocalStorage;
class RoomHook;

// What a function of the stand-in gets besides its arguments: who called, and the
// stand-in's own powers (the unrestricted store and the authentication service).
struct FunctionContext {
    Identity caller;
    LocalFirestore* admin = nullptr;
    LocalAuth* auth = nullptr;
    Engine* engine = nullptr;
    LocalStorage* storage = nullptr;
    // What the room does after the function's decision; none where no media server runs.
    std::shared_ptr<RoomHook> rooms;
};

// The callable functions of the embedded backend: a registry of named C++ functions. A
// function returns its result map or throws BackendError with the code its callers tell
// apart; any other exception reaches the caller as "internal".
//
// Adding a function: write `QCoro::Task<Fields> myFunction(FunctionContext context, Fields
// arguments)` (parameters by value) in src/backend/local/functions/, declare it in
// functions/built_in.h and register it in registerBuiltInFunctions() (functions/built_in.cpp);
// every LocalBackend then has it. Tests may also register one on a backend at run time with
// `backend.localFunctions().registerFunction(name, handler)`.
class LocalFunctions final : public Functions {
public:
    using Handler = std::function<QCoro::Task<Fields>(FunctionContext context, Fields arguments)>;

    LocalFunctions(std::shared_ptr<Engine> engine, LocalFirestore& admin, LocalAuth& auth,
                   std::function<Identity()> who);
    ~LocalFunctions() override;

    // The file storage that functions clean up.
    void setStorage(LocalStorage* storage) { storage_ = storage; }
    // The room's side of the built-in functions that act on a room (RoomHook), for as long as
    // its owner keeps it.
    void setRoomHook(std::weak_ptr<RoomHook> hook) { roomHook_ = std::move(hook); }
    // Adds or replaces the function of that name, which callers below `needed` never reach
    // (a member's functions are for verified members; pairing's also for accounts nobody
    // verified yet).
    void registerFunction(const QString& name, Handler handler,
                          IdentityLevel needed = IdentityLevel::Verified);
    [[nodiscard]] bool has(const QString& name) const { return handlers_.contains(name); }

    QCoro::Task<Fields> call(QString name, Fields arguments) override;
    // A call for an explicit caller (the companion tool acting as a member's phone).
    QCoro::Task<Fields> callAs(Identity caller, QString name, Fields arguments);

private:
    std::shared_ptr<Engine> engine_;
    LocalFirestore& admin_;
    LocalAuth& auth_;
    std::function<Identity()> who_;
    LocalStorage* storage_ = nullptr;
    std::weak_ptr<RoomHook> roomHook_;
    struct Entry {
        Handler handler;
        IdentityLevel needed = IdentityLevel::Verified;
    };
    QHash<QString, Entry> handlers_;
};

}  // namespace backend::local
