#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One decoded scan: the tags the viewer page needs and every frame's pixels as stored
// (little-endian samples, frames one after another). DicomFileReader makes one in the scan
// decoder's process; DicomScanDecoder brings it to the program.
struct DicomScan final {
    int rows = 0;
    int columns = 0;
    int frames = 1;
    int samplesPerPixel = 1;
    int bitsAllocated = 16;
    int bitsStored = 16;
    bool signedPixels = false;
    QString photometric;  // "MONOCHROME2", "MONOCHROME1", "RGB", ...
    QString transferSyntax;
    QString modality;
    double slope = 1.0;
    double intercept = 0.0;
    std::optional<double> windowCenter;
    std::optional<double> windowWidth;
    QByteArray pixels;

    [[nodiscard]] qint64 frameBytes() const {
        return qint64(rows) * columns * samplesPerPixel * (bitsAllocated / 8);
    }
    // Empty for a frame the scan does not have.
    [[nodiscard]] QByteArray frame(int index) const;
    // The tags as the viewer page reads them (JSON), with the first frame's stored range.
    [[nodiscard]] QByteArray metaJson() const;
};
