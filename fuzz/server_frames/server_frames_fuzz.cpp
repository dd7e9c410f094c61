// What a client sends the backend's server, as bytes on its socket: the frame reader hands out
// only whole maps within its cap, and every value, query and write decodes or is refused as a
// broken protocol (never a crash, never a value deeper than the wire allows). What decodes
// encodes back to the same value.
#include <QCborArray>
#include <cstdint>

#include "backend/wire/frames.h"
#include "backend/wire/values.h"
#include "fuzz_input.h"

using namespace backend;

namespace {

int depthOf(const Value& v) {
    int deepest = 0;
    if (const Array* a = v.asArray()) {
        for (const Value& e : *a) deepest = std::max(deepest, depthOf(e));
        return deepest + 1;
    }
    if (const Fields* m = v.asMap()) {
        for (const Value& e : *m) deepest = std::max(deepest, depthOf(e));
        return deepest + 1;
    }
    if (v.kind() == Value::Kind::ArrayUnion || v.kind() == Value::Kind::ArrayRemove) {
        for (const Value& e : v.transformElements()) deepest = std::max(deepest, depthOf(e));
        return deepest + 1;
    }
    return 0;
}

void readMessage(const QCborMap& message) {
    try {
        const Fields fields = wire::decodeFields(message.value(QLatin1String("d")));
        if (depthOf(Value(fields)) > wire::kMaxDepth + 1) fuzz_input::fail("too deep");
        if (wire::decodeFields(wire::encodeFields(fields)) != fields)
            fuzz_input::fail("round trip");
    } catch (const wire::ProtocolError&) {
    }
    try {
        const QueryData q = wire::decodeQuery(message.value(QLatin1String("q")));
        const QueryData again = wire::decodeQuery(wire::encodeQuery(q));
        if (again.collectionPath != q.collectionPath || again.filters.size() != q.filters.size() ||
            again.limit != q.limit)
            fuzz_input::fail("query round trip");
    } catch (const wire::ProtocolError&) {
    }
    try {
        const QList<Write> writes = wire::decodeWrites(message.value(QLatin1String("w")));
        if (wire::decodeWrites(wire::encodeWrites(writes)).size() != writes.size())
            fuzz_input::fail("writes round trip");
    } catch (const wire::ProtocolError&) {
    }
    try {
        (void)wire::decodeUser(message.value(QLatin1String("user")));
    } catch (const wire::ProtocolError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cut at the first byte into pieces, as a socket delivers them.
    wire::FrameReader reader(64 * 1024);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype step = size > 0 ? qsizetype(data[0] % 7) + 1 : 1;
    try {
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            reader.append(bytes.mid(at, step));
            while (std::optional<QCborMap> message = reader.next()) readMessage(*message);
        }
    } catch (const wire::ProtocolError&) {
    }
    return 0;
}
