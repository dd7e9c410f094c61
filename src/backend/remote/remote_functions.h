#pragma once

#include "backend/functions.h"

namespace backend::remote {

class ServerLink;

// The callable functions, run by the backend's server for this client's sign-in. A call cut
// off by a lost connection fails as "unavailable": it may or may not have run.
class RemoteFunctions final : public Functions {
public:
    explicit RemoteFunctions(ServerLink& link) : link_(link) {}
    QCoro::Task<Fields> call(QString name, Fields arguments) override;

private:
    ServerLink& link_;
};

}  // namespace backend::remote
