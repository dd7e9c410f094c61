#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace backend {

// Push messaging. The desktop has none: getToken fails as unsupported, deleteToken does nothing.
class Messaging {
public:
    virtual ~Messaging() = default;
    [[nodiscard]] virtual bool isSupported() const = 0;
    virtual QCoro::Task<QString> getToken() = 0;
    virtual QCoro::Task<> deleteToken() = 0;
};

}  // namespace backend
