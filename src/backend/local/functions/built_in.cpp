#include "backend/local/functions/built_in.h"

#include "backend/local/call_functions.h"
#include "backend/local/meeting_functions.h"

namespace backend::local {
namespace {

QCoro::Task<Fields> runMeetingFunction(MeetingFunction fn, FunctionContext context,
                                       Fields arguments) {
    co_return fn(*context.engine, context.caller, arguments);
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
    registerMeetingFunctions([&functions](const QString& name, MeetingFunction fn) {
        functions.registerFunction(name, [fn](FunctionContext context, Fields arguments) {
            return runMeetingFunction(fn, std::move(context), std::move(arguments));
        });
    });
}

}  // namespace backend::local
