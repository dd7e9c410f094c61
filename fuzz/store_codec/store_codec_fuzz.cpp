// The stored-document codec on arbitrary blobs: decoding fails only with BackendError, and
// what decodes encodes back to a blob that decodes to the same encoding.
#include <cstdint>
#include <cstdlib>

#include "backend/errors.h"
#include "backend/local/codec.h"

using namespace backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray blob =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Fields fields;
    try {
        fields = local::decodeFields(blob);
    } catch (const BackendError&) {
        return 0;
    }
    const QByteArray once = local::encodeFields(fields);
    const QByteArray twice = local::encodeFields(local::decodeFields(once));
    if (once != twice) std::abort();
    for (auto it = fields.begin(); it != fields.end(); ++it) (void)local::indexKey(it.value());
    return 0;
}
