// Any scanned text: a pairing QR reads as a request id and code that can name a document,
// anything else as nothing.
#include <cstdint>

#include "core/devices/device_link_service.h"
#include "core/firestore/firestore_paths.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz_input::text(data, size);
    const auto qr = DeviceLinkService::parseQr(text);
    if (!qr) return 0;
    if (!text.trimmed().startsWith(QLatin1String(DeviceLinkService::kQrPrefix)))
        fuzz_input::fail("no prefix", text);
    if (!FirestorePaths::isValidId(qr->requestId)) fuzz_input::fail("request id", text);
    if (qr->code.isEmpty()) fuzz_input::fail("code", text);
    return 0;
}
