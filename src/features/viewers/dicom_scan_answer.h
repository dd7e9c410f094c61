#pragma once

#include <QByteArray>
#include <QString>

#include "features/viewers/dicom_scan.h"

class QIODevice;

// What the scan decoder's process tells the program on its standard output: one decoded scan,
// or the reason it could not decode the file. The program reads an answer as it would read
// the file itself: nothing in it is trusted before it is checked.
class DicomScanAnswer final {
public:
    // The most pixel bytes the program takes from the decoder, and the most bytes an answer
    // can have around them.
    static constexpr qint64 kMaxPixelBytes = qint64(2) << 30;
    static constexpr qint64 kMaxBytes = kMaxPixelBytes + 4096;
    // The longest reason and the longest tag text an answer carries.
    static constexpr int kMaxTextBytes = 1024;

    static bool writeScan(const DicomScan& scan, QIODevice& out);
    static bool writeError(const QString& reason, QIODevice& out);

    // The scan a whole answer holds. Throws base::Error with the decoder's reason for an error
    // answer, and DicomScanDecoder::kFailed for anything that is not a whole, consistent answer.
    [[nodiscard]] static DicomScan read(QByteArray answer);
};
