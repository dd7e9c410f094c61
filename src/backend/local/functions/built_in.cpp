#include "backend/local/functions/built_in.h"

namespace backend::local {

void registerBuiltInFunctions(LocalFunctions& functions) {
    functions.registerFunction(QStringLiteral("approveDeviceLink"), &approveDeviceLink);
}

}  // namespace backend::local
