#include "backend/local/functions/built_in.h"

#include "backend/local/call_functions.h"
#include "backend/local/meeting_functions.h"

namespace backend::local {
namespace {

// The decision first; the room acts on it only where a room hook is installed.
QCoro::Task<Fields> runMeetingFunction(MeetingFunction fn, RoomEffect effect,
                                       FunctionContext context, Fields arguments) {
    const Fields answer = fn(*context.engine, context.caller, arguments);
    if (effect && context.rooms) co_await effect(context.rooms, arguments, answer);
    co_return answer;
}

}  // namespace

void registerBuiltInFunctions(LocalFunctions& functions) {
    // The member's phone pairs a desktop before anyone verified the account: the gate then
    // shows on the desktop too.
    functions.registerFunction(QStringLiteral("approveDeviceLink"), &approveDeviceLink,
                               IdentityLevel::Unverified);
    functions.registerFunction(QStringLiteral("describeDeviceLink"), &describeDeviceLink,
                               IdentityLevel::Unverified);
    functions.registerFunction(QStringLiteral("generateOfficePreviewNow"),
                               &generateOfficePreviewNow);
    registerCallFunctions(functions);
    functions.registerFunction(QStringLiteral("deleteGroup"), &deleteGroup);
    functions.registerFunction(QStringLiteral("deleteMessageForEveryone"),
                               &deleteMessageForEveryone);
    functions.registerFunction(QStringLiteral("convertStoragePathToPdf"), &convertStoragePathToPdf);
    registerMeetingFunctions([&functions](const QString& name, MeetingFunction fn,
                                          RoomEffect effect) {
        functions.registerFunction(name, [fn, effect](FunctionContext context, Fields arguments) {
            return runMeetingFunction(fn, effect, std::move(context), std::move(arguments));
        });
    });
}

}  // namespace backend::local
