#include "backend/remote/remote_functions.h"

#include "backend/remote/server_link.h"
#include "backend/wire/message_writer.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"

namespace backend::remote {

QCoro::Task<Fields> RemoteFunctions::call(QString name, Fields arguments) {
    wire::MessageWriter m;
    m.add(QLatin1String("name")).text(name);
    wire::writeFields(m.add(QLatin1String("args")), arguments);
    const wire::Message reply =
        co_await link_.request(wire::op::kCall, std::move(m), ServerLink::Retry::Never);
    wire::CborReader in = reply.read(QLatin1String("ok"));
    co_return wire::readFields(in);
}

}  // namespace backend::remote
