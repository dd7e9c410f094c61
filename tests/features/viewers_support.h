#pragma once

#include <QByteArray>
#include <QString>

namespace viewers_testing {

enum class ScanCoding { Uncompressed, Rle, JpegLossless };

// A made-up scan: a 16-bit MONOCHROME2 phantom (a dim field, a bright disc and a ramp whose
// values run past 3000), one or more frames, with a window of its own when width > 0.
struct ScanSpec {
    int rows = 96;
    int columns = 128;
    int frames = 1;
    ScanCoding coding = ScanCoding::Uncompressed;
    double windowCenter = 0;
    double windowWidth = 0;
};

// The samples a spec gives, frames one after another.
[[nodiscard]] QByteArray phantomPixels(const ScanSpec& spec);
// Writes the scan to `path`; false when the writer failed.
bool writeScan(const QString& path, const ScanSpec& spec);
// A scan GDCM asserts on (an element cut off after its tag at the end of the file) while every
// length it declares fits, so the checks before decoding let it through.
[[nodiscard]] QByteArray abortingScan();

}  // namespace viewers_testing
