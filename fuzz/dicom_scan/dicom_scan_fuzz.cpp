// A scan file as the DICOM viewer receives it from a chat: it decodes or fails with an
// exception, and a decoded scan's frames and tags stay within its pixels.
#include <gdcmTrace.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <exception>

#include "features/viewers/dicom_scan.h"
#include "fuzz_input.h"

namespace {

QString scratchFile() {
    const QString dir = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm")
                                                                  : QStringLiteral("/tmp");
    return dir + QStringLiteral("/zelqo_fuzz_scan_%1.dcm").arg(::getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = [] {
        gdcm::Trace::SetWarning(false);
        gdcm::Trace::SetDebug(false);
        gdcm::Trace::SetError(false);
        return scratchFile();
    }();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz_input::fail("scratch file");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    DicomScan scan;
    try {
        scan = DicomScan::decodeFile(path);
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
