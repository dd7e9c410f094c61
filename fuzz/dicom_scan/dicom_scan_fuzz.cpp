// What the program itself does with a scan: it checks the file's declared lengths before the
// decoder reads it, and it reads the decoder's answer, which is as untrusted as the file. An
// answer that reads as a scan keeps its frames and tags within its pixels.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <exception>

#include "features/viewers/dicom_file_reader.h"
#include "features/viewers/dicom_scan_answer.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)DicomFileReader::lengthsFit(bytes);
    DicomScan scan;
    try {
        scan = DicomScanAnswer::read(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    if (scan.rows <= 0 || scan.columns <= 0 || scan.frames <= 0) fuzz_input::fail("empty scan");
    if (scan.pixels.size() < scan.frameBytes() * scan.frames) fuzz_input::fail("short pixels");
    for (int index : {-1, 0, scan.frames - 1, scan.frames}) {
        const QByteArray frame = scan.frame(index);
        const bool inside = index >= 0 && index < scan.frames;
        if (inside ? frame.size() != scan.frameBytes() : !frame.isEmpty()) {
            fuzz_input::fail("frame", QString::number(index));
        }
    }
    if (!QJsonDocument::fromJson(scan.metaJson()).isObject()) fuzz_input::fail("meta");
    return 0;
}
