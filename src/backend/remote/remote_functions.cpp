/*
 * Encodes a function's name and arguments into one request and decodes the answer's fields;
 * Retry::Never keeps the link from sending again a call that may have run.
 */
#include "backend/remote/remote_functions.h"

#include <QCborMap>

#include "backend/remote/server_link.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"

namespace backend::remote {

QCoro::Task<Fields> RemoteFunctions::call(QString name, Fields arguments) {
    QCborMap m;
    m.insert(QLatin1String("name"), name);
    m.insert(QLatin1String("args"), wire::encodeFields(arguments));
    const QCborValue answer = co_await link_.request(wire::op::kCall, m, ServerLink::Retry::Never);
    co_return wire::decodeFields(answer);
}

}  // namespace backend::remote
