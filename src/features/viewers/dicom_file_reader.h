#pragma once

#include <QByteArray>
#include <QString>

#include "features/viewers/dicom_scan.h"

// Reads scan files with GDCM. Only the scan decoder's own process (tools/scan-decoder) runs
// it: the library can abort or read out of bounds on a damaged file that gets past the
// checks below, and that must end one scan, not the program.
class DicomFileReader final {
public:
    // Reads and decompresses a scan file. Throws base::Error when it is not a scan the
    // decoder can read (no pixel data, an unknown compression, a damaged file).
    [[nodiscard]] static DicomScan read(const QString& path);

    // Whether every length the file declares for an element or item fits in the bytes that
    // follow it, and each run-length fragment's header fits its fragment. GDCM reserves what a
    // length says before it reads, so a damaged file of a few bytes could make it reserve and
    // clear gigabytes. Datasets in big-endian or deflated coding are not walked (they are rare,
    // and the deflated one's lengths are of the inflated data).
    [[nodiscard]] static bool lengthsFit(const QByteArray& file);
};
