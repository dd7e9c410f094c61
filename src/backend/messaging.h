#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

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
