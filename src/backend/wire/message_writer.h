#pragma once

#include <QByteArray>
#include <QLatin1String>

#include "backend/wire/cbor_writer.h"

class QCborValue;

namespace backend::wire {

// One message written straight into its frame: the length, the map's head, then each field
// as it is added — the key by add(), its value (one item) by the caller on the writer add()
// gives back.
class MessageWriter final {
public:
    MessageWriter();

    CborWriter& add(QLatin1String key);
    void add(QLatin1String key, const QCborValue& value);
    // The frame, ready for the socket; the writer is spent.
    [[nodiscard]] QByteArray frame() &&;

private:
    CborWriter out_;
    qsizetype fields_ = 0;
};

}  // namespace backend::wire
