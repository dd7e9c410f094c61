#pragma once

#include "backend/errors.h"
#include "backend/messaging.h"

namespace backend {

// Push messaging as the desktop has it: none. Asking for a token fails, deleting one does nothing.
class DesktopMessaging final : public Messaging {
public:
    [[nodiscard]] bool isSupported() const override { return false; }
    QCoro::Task<QString> getToken() override {
        throw BackendError(QString::fromLatin1(code::kUnimplemented),
                           QStringLiteral("Push messaging is not supported on this platform."));
        co_return QString();
    }
    QCoro::Task<> deleteToken() override { co_return; }
};

}  // namespace backend
