/*
 * Runs named handlers for a caller and turns what they throw into FunctionError. Handlers enter
 * the table through registerFunction, the built-in ones during construction. call takes the caller
 * from who_ and passes on to callAs, which finds the handler, checks the caller's identity level
 * and only then runs it.
 */
#include "backend/local/local_functions.h"

#include "backend/errors.h"
#include "backend/local/functions/built_in.h"
#include "base/errors.h"

namespace backend::local {

LocalFunctions::LocalFunctions(std::shared_ptr<Engine> engine, LocalFirestore& admin,
                               LocalAuth& auth, std::function<Identity()> who)
    : engine_(std::move(engine)), admin_(admin), auth_(auth), who_(std::move(who)) {
    registerBuiltInFunctions(*this);
}

LocalFunctions::~LocalFunctions() = default;

void LocalFunctions::registerFunction(const QString& name, Handler handler, IdentityLevel needed) {
    handlers_.insert(name, Entry{std::move(handler), needed});
}

QCoro::Task<Fields> LocalFunctions::call(QString name, Fields arguments) {
    return callAs(who_(), std::move(name), std::move(arguments));
}

QCoro::Task<Fields> LocalFunctions::callAs(Identity caller, QString name, Fields arguments) {
    const auto it = handlers_.constFind(name);
    if (it == handlers_.constEnd()) {
        throw FunctionError(QString::fromLatin1(code::kUnimplemented),
                            QStringLiteral("No function named \"%1\".").arg(name));
    }
    // Copied out of the table, since registering a function while this call is suspended could
    // invalidate the iterator.
    const Handler handler = it->handler;
    const IdentityLevel needed = it->needed;
    try {
        requireLevel(identityLevel(caller, *engine_), needed);
    } catch (const BackendError& e) {
        throw FunctionError(e.code(), e.text());
    }
    // The locked hook stays alive as long as the context does; it is null once its owner has let
    // it go.
    FunctionContext context{std::move(caller), &admin_,  &auth_,
                            engine_.get(),     storage_, roomHook_.lock()};
    try {
        // Awaited inside the try, so exceptions thrown after a suspension are converted too.
        co_return co_await handler(std::move(context), std::move(arguments));
    } catch (const FunctionError&) {
        throw;
    } catch (const BackendError& e) {
        throw FunctionError(e.code(), e.text());
    } catch (const std::exception& e) {
        throw FunctionError(QString::fromLatin1(code::kInternal), base::errorText(e));
    }
}

}  // namespace backend::local
