// The DICOM viewer page's requests on the program's scheme: only that scheme and host are
// answered, and a frame index from the URL never reads outside a scan's pixels.
#include <QUrl>
#include <cstdint>

#include "features/viewers/dicom_request.h"
#include "features/viewers/dicom_scan.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const DicomScan scan = [] {
        DicomScan s;
        s.rows = 2;
        s.columns = 3;
        s.frames = 2;
        s.pixels = QByteArray(2 * 3 * 2 * 2, 'x');
        return s;
    }();
    const QUrl url(fuzz_input::text(data, size));
    const std::optional<DicomRequest> request = DicomRequest::parse(url);
    if (!request) return 0;
    if (url.scheme() != QLatin1String("zelqo-dicom") || url.host() != QLatin1String("app")) {
        fuzz_input::fail("foreign url", url.toString());
    }
    if (request->route != DicomRequest::Route::Frame && request->frameIndex)
        fuzz_input::fail("index");
    if (request->frameIndex) {
        const QByteArray frame = scan.frame(*request->frameIndex);
        if (!frame.isEmpty() && frame.size() != scan.frameBytes()) fuzz_input::fail("frame size");
    }
    return 0;
}
