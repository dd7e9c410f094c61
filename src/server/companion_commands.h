#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <memory>

#include "server/client_connection.h"

namespace backend::local {
class RoomWarden;
}

namespace server {

// The commands of the companion (zelqo-local), run by the server for it: the roles that live
// outside the program — the member's phone approving a pairing code, the backend verifying an
// account, the SMS outbox — and the documents only the backend writes. Each runs on a client
// of the store of its own, as the backend itself; `--help` and no command print the usage.
class CompanionCommands final {
public:
    CompanionCommands(QString backendFolder, std::shared_ptr<backend::local::RoomWarden> warden);

    QCoro::Task<CompanionResult> run(QStringList args);

private:
    QString folder_;
    std::shared_ptr<backend::local::RoomWarden> warden_;
};

}  // namespace server
