#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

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
    // An RT dose grid: the same phantom in 32-bit samples a thousand times larger, with a dose
    // grid scaling of 0.001 that gives back the phantom's values.
    bool doseGrid = false;
};

// The samples a spec gives, frames one after another (16 bits, or 32 for a dose grid).
[[nodiscard]] QByteArray phantomPixels(const ScanSpec& spec);
// Writes the scan to `path`; false when the writer failed.
bool writeScan(const QString& path, const ScanSpec& spec);
// Listens on 127.0.0.1 and counts who connects (what a sandboxed program must never reach).
class CountingServer final {
public:
    CountingServer();
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }
    [[nodiscard]] int connections() const { return connections_; }

private:
    QTcpServer server_;
    int connections_ = 0;
};

// Writes a script that only this user may run (stand-ins for the decoder, the converter, the
// sandbox); false when it could not be written.
bool writeProgram(const QString& path, const QByteArray& script);

// Colour scans as they are stored: plane by plane, in luminance and chrominance (YBR), every
// pair of pixels sharing its chrominance (4:2:2), compressed.
enum class ColourCoding { RgbByPlane, YbrFull, YbrFullByPlane, Ybr422, YbrRle, YbrJpeg };
constexpr int kColourRows = 32;
constexpr int kColourColumns = 32;
// The picture every colour scan holds, as interleaved 8-bit red, green and blue: squares of
// four colours, 16 pixels a side (so that 4:2:2 and JPEG's subsampled blocks keep them).
[[nodiscard]] QByteArray colourPixels();
bool writeColourScan(const QString& path, ColourCoding coding);

// A scan GDCM asserts on (an element cut off after its tag at the end of the file) while every
// length it declares fits, so the checks before decoding let it through.
[[nodiscard]] QByteArray abortingScan();

}  // namespace viewers_testing
