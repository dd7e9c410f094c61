// Scans decoded in the scan decoder's process: the same scans as in this process, and a
// decoder that crashes, hangs or answers nonsense fails its scan and nothing else.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

#include "base/errors.h"
#include "base/log.h"
#include "base/sandbox.h"
#include "features/viewers/dicom_file_reader.h"
#include "features/viewers/dicom_scan_answer.h"
#include "features/viewers/dicom_scan_decoder.h"
#include "testing/wait.h"
#include "viewers_support.h"

using testing_support::await;
using viewers_testing::ScanCoding;
using viewers_testing::ScanSpec;
using namespace std::chrono_literals;

namespace {

// The one message for a decoder that crashes, hangs or gives an unreadable answer. Refusals by the
// reader itself keep their own words, so a test that expects this text also proves that no reason
// came through.
const QString kFailed = QString::fromLatin1(DicomScanDecoder::kFailed);

// Turns the outcome into text that can be compared. A scan that decodes gives "(decoded)", which
// matches no error, so an unexpected success fails the comparison. Only base::Error is caught;
// another exception goes through to the test.
QString decodeError(const QString& path, std::chrono::milliseconds limit = 20s) {
    try {
        (void)await(DicomScanDecoder::decode(path, limit), 30000);
    } catch (const base::Error& e) {
        return e.message();
    }
    return QStringLiteral("(decoded)");
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT needs a function returning void, and it leaves only this helper: the calling test is
// marked as failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Uses EXPECT throughout, so one run lists each field that differs. The reals are compared
// exactly, because a scan must cross from the decoder's process without any rounding. metaJson is
// compared as well, to cover what is derived from the fields.
void expectSameScan(const DicomScan& a, const DicomScan& b, const char* what) {
    EXPECT_EQ(a.rows, b.rows) << what;
    EXPECT_EQ(a.columns, b.columns) << what;
    EXPECT_EQ(a.frames, b.frames) << what;
    EXPECT_EQ(a.samplesPerPixel, b.samplesPerPixel) << what;
    EXPECT_EQ(a.bitsAllocated, b.bitsAllocated) << what;
    EXPECT_EQ(a.bitsStored, b.bitsStored) << what;
    EXPECT_EQ(a.signedPixels, b.signedPixels) << what;
    EXPECT_EQ(a.photometric, b.photometric) << what;
    EXPECT_EQ(a.transferSyntax, b.transferSyntax) << what;
    EXPECT_EQ(a.modality, b.modality) << what;
    EXPECT_EQ(a.slope, b.slope) << what;
    EXPECT_EQ(a.intercept, b.intercept) << what;
    EXPECT_EQ(a.windowCenter, b.windowCenter) << what;
    EXPECT_EQ(a.windowWidth, b.windowWidth) << what;
    EXPECT_EQ(a.pixels, b.pixels) << what;
    EXPECT_EQ(a.metaJson(), b.metaJson()) << what;
}

// Two comparisons are needed: the decoder against the reader in this process, and the pixels
// against the phantom they were made from. The first alone would pass if both sides made the same
// mistake.
TEST(DicomScanDecoder, DecodesEachFixtureAsTheReaderDoesHereAndPassesOnItsReasons) {
    QTemporaryDir dir;
    // The cases differ in coding, frame count and sample size. The dose grid has 24 * 20 * 15
    // samples of 4 bytes, 28800 bytes in all. A zero window width leaves the window tags out of
    // the file, so scans without a window are covered too.
    const struct {
        const char* name;
        ScanSpec spec;
    } scans[] = {
        {"uncompressed, windowed", {64, 80, 1, ScanCoding::Uncompressed, 1500, 2000}},
        {"run-length, three frames", {48, 40, 3, ScanCoding::Rle, 0, 0}},
        {"jpeg lossless", {32, 48, 1, ScanCoding::JpegLossless, 40, 400}},
        {"32-bit dose grid, 15 frames", {24, 20, 15, ScanCoding::Uncompressed, 0, 0, true}},
    };
    for (const auto& s : scans) {
        const QString path = dir.filePath(QString::fromLatin1(s.name) + QStringLiteral(".dcm"));
        ASSERT_TRUE(viewers_testing::writeScan(path, s.spec)) << s.name;
        const DicomScan here = DicomFileReader::read(path);
        const DicomScan there = await(DicomScanDecoder::decode(path), 30000);
        expectSameScan(there, here, s.name);
        EXPECT_EQ(there.pixels, viewers_testing::phantomPixels(s.spec)) << s.name;
    }
    // A file the reader refuses keeps the reader's own words.
    const QString junk = dir.filePath(QStringLiteral("junk.dcm"));
    // The next two checks tell apart a file that is there but is no scan and a file that is not
    // there; the second message must name the path.
    writeFile(junk, "not a scan");
    EXPECT_EQ(decodeError(junk), QStringLiteral("Not a readable DICOM image"));
    EXPECT_EQ(decodeError(dir.filePath(QStringLiteral("missing.dcm"))),
              QStringLiteral("No scan file at ") + dir.filePath(QStringLiteral("missing.dcm")));
}

// Colour scans reach the page as interleaved red, green and blue however they are stored.
TEST(DicomScanDecoder, ColourScansComeAsRedGreenAndBlueHoweverTheyAreStored) {
    using viewers_testing::ColourCoding;
    QTemporaryDir dir;
    const struct {
        const char* name;
        ColourCoding coding;
        int tolerance;  // the conversion's rounding; JPEG's loss
    } scans[] = {
        {"RGB by plane", ColourCoding::RgbByPlane, 0},
        {"YBR", ColourCoding::YbrFull, 2},
        {"YBR by plane", ColourCoding::YbrFullByPlane, 2},
        {"YBR 4:2:2", ColourCoding::Ybr422, 2},
        {"YBR run-length", ColourCoding::YbrRle, 2},
        {"YBR in JPEG", ColourCoding::YbrJpeg, 6},
    };
    // All codings are made from this one picture, so a single expected array serves every case.
    const QByteArray want = viewers_testing::colourPixels();
    for (const auto& c : scans) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".dcm"));
        ASSERT_TRUE(viewers_testing::writeColourScan(path, c.coding)) << c.name;
        const DicomScan scan = await(DicomScanDecoder::decode(path), 30000);
        EXPECT_EQ(scan.photometric, QStringLiteral("RGB")) << c.name;
        EXPECT_EQ(scan.samplesPerPixel, 3) << c.name;
        EXPECT_EQ(scan.rows, viewers_testing::kColourRows) << c.name;
        EXPECT_EQ(scan.columns, viewers_testing::kColourColumns) << c.name;
        // This has to be an ASSERT: the loop below indexes the scan's pixels up to the expected
        // size and would read past the end of a shorter frame.
        ASSERT_EQ(scan.frame(0).size(), want.size()) << c.name;
        // JPEG smooths its subsampled colour across the squares' edges: it is judged inside.
        const int margin = c.coding == ColourCoding::YbrJpeg ? 4 : 0;
        int worst = 0;
        for (qsizetype i = 0; i < want.size(); ++i) {
            // Byte i belongs to pixel i / 3, and the pixel's place in the row and the row itself
            // are the remainder and the quotient by the column count.
            const int x = int(i / 3) % viewers_testing::kColourColumns;
            const int y = int(i / 3) / viewers_testing::kColourColumns;
            // The squares are 16 pixels wide. With a margin of 4 only offsets 4 to 11 are compared
            // in each direction, 64 of a square's 256 pixels; with a margin of 0 nothing is
            // skipped.
            if (x % 16 < margin || x % 16 >= 16 - margin || y % 16 < margin ||
                y % 16 >= 16 - margin)
                continue;
            // Plain char may be signed, so the bytes go through uchar first. Otherwise 200 would
            // count as -56, and its distance from 30 would come out as 86 instead of 170.
            worst = std::max(worst, std::abs(int(uchar(scan.pixels[i])) - int(uchar(want[i]))));
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
        EXPECT_EQ(DicomFileReader::read(path).pixels, scan.pixels) << c.name;
    }
}

TEST(DicomScanDecoder, AScanThatCrashesTheDecoderFailsThatScanOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("aborting.dcm"));
    writeFile(path, viewers_testing::abortingScan());
    // The file passes the check of its lengths, so that check is not what stops it, and the damage
    // does reach the decoder.
    EXPECT_TRUE(DicomFileReader::lengthsFit(fileBytes(path)));
    // The capture has to exist before the decode starts, as the crash is only told apart from
    // other failures by its log line.
    base::LogCapture log;
    EXPECT_EQ(decodeError(path), kFailed);
    EXPECT_TRUE(log.contains(QStringLiteral("[dicom] scan decoder: crashed on ") + path));
    // The next scan decodes as ever.
    const QString good = dir.filePath(QStringLiteral("good.dcm"));
    ASSERT_TRUE(viewers_testing::writeScan(good, ScanSpec{8, 8, 1}));
    EXPECT_EQ(await(DicomScanDecoder::decode(good), 30000).rows, 8);
}

// Stand-ins for the decoder, as shell scripts: each fails in its own way.
TEST(DicomScanDecoder, ADecoderThatHangsDiesOrAnswersNonsenseGivesTheError) {
    QTemporaryDir dir;
    const QString scan = dir.filePath(QStringLiteral("scan.dcm"));
    ASSERT_TRUE(viewers_testing::writeScan(scan, ScanSpec{8, 8, 1}));
    // Every case gives the user the same message, so the log text is what shows that the intended
    // failure took place. The nonsense answer has the five bytes ZSA1S, which are the right magic
    // and kind, and two more bytes where a whole header should follow: 7 in all.
    const struct {
        const char* name;
        const char* script;  // empty: no such program
        const char* logged;
    } cases[] = {
        {"hangs", "exec sleep 60", "killed after 2000 ms"},
        {"killed", "kill -9 $$", "crashed on"},
        {"fails", "exit 3", "exit code 3"},
        {"answers nothing", "exit 0", "unreadable answer of 0 bytes"},
        {"answers nonsense", "printf 'ZSA1S\\001\\002'", "unreadable answer of 7 bytes"},
        {"missing", "", "cannot start"},
    };
    for (const auto& c : cases) {
        const QString program = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        // The case with an empty script writes no file, so its program path leads nowhere and the
        // start itself fails.
        if (*c.script) {
            ASSERT_TRUE(viewers_testing::writeProgram(program,
                                                      QByteArray("#!/bin/sh\n") + c.script + '\n'));
        }
        // The program is set for the whole process and stays set after the loop, so the real
        // decoder has to be put back below for the tests that follow.
        DicomScanDecoder::setProgram(program);
        base::LogCapture log;
        // The short limit is for the script that sleeps 60 seconds, and the expected log text
        // "killed after 2000 ms" repeats it. Change both together.
        EXPECT_EQ(decodeError(scan, 2000ms), kFailed) << c.name;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.name;
    }
    DicomScanDecoder::setProgram(QStringLiteral(ZELQO_SCAN_DECODER));
}

// The decoder runs in the sandbox: it reads its scan, and nothing else of the user's files or
// of the network. Stand-ins (bash scripts) tell what they could reach by their exit codes.
TEST(DicomScanDecoder, TheDecoderSeesItsScanAndNothingElse) {
    if (base::Sandbox::program().isEmpty()) GTEST_SKIP() << "bubblewrap is not installed";
    QTemporaryDir dir;
    const QString scan = dir.filePath(QStringLiteral("scan.dcm"));
    ASSERT_TRUE(viewers_testing::writeScan(scan, ScanSpec{8, 8, 1}));
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(other, "SECRET-123");
    // The server listens from its construction on, so its port is known when the scripts are put
    // together.
    viewers_testing::CountingServer server;
    const QByteArray port = QByteArray::number(server.port());
    // Each script leaves with one code if it reached its target and another if it did not. A fixed
    // code for "not reached" also proves that the script ran to its end inside the sandbox. The
    // first and third cases together show that the scan can be read through the argument but is
    // absent from its own path outside.
    const struct {
        const char* name;
        QByteArray script;
        const char* logged;
    } cases[] = {
        {"reads its scan", "[ -r \"$1\" ] && exit 7; exit 8", "exit code 7"},
        {"reads another file", "cat '" + other.toUtf8() + "' >/dev/null 2>&1 && exit 4; exit 5",
         "exit code 5"},
        {"finds the scan where the program keeps it",
         "[ -e '" + scan.toUtf8() + "' ] && exit 4; exit 5", "exit code 5"},
        {"connects to this computer",
         "(exec 3<>/dev/tcp/127.0.0.1/" + port + ") 2>/dev/null && exit 4; exit 6", "exit code 6"},
    };
    for (const auto& c : cases) {
        const QString program = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        // bash is named here because /dev/tcp is a feature of bash, not of every sh.
        ASSERT_TRUE(viewers_testing::writeProgram(program, "#!/bin/bash\n" + c.script + '\n'));
        DicomScanDecoder::setProgram(program);
        base::LogCapture log;
        // Even the script that reads its scan counts as failed, since an exit code is no scan
        // answer. What it found out is read from the log.
        EXPECT_EQ(decodeError(scan), kFailed) << c.name;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.name;
    }
    DicomScanDecoder::setProgram(QStringLiteral(ZELQO_SCAN_DECODER));
    // The server counts connections in the event loop. Without this turn of the loop a connection
    // could still be waiting, and a count of 0 would prove nothing.
    testing_support::pump();
    EXPECT_EQ(server.connections(), 0);

    // Where the sandbox cannot start, no decoder runs: the viewer says why.
    const QString ran = dir.filePath(QStringLiteral("ran"));
    // The marker program leaves a file behind if it is ever run, which makes "no decoder ran"
    // something that can be checked.
    const QString marker = dir.filePath(QStringLiteral("marker"));
    ASSERT_TRUE(viewers_testing::writeProgram(marker, "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n"));
    DicomScanDecoder::setProgram(marker);
    base::Sandbox::setProgram(QString());
    // The message is kept and both settings are put back before anything is checked.
    const QString refused = decodeError(scan);
    base::Sandbox::setProgram(std::nullopt);
    DicomScanDecoder::setProgram(QStringLiteral(ZELQO_SCAN_DECODER));
    EXPECT_TRUE(refused.startsWith(QString::fromLatin1(base::Sandbox::kRefusal)))
        << refused.toStdString();
    EXPECT_FALSE(QFile::exists(ran));
}

// --- the decoder's answers

DicomScan smallScan() {
    // Two frames of 2 by 3 samples, 2 bytes each, make 24 bytes of pixels. The values go from -300
    // to 800 in steps of 100, so negative samples are included.
    DicomScan scan;
    scan.rows = 2;
    scan.columns = 3;
    scan.frames = 2;
    scan.bitsStored = 12;
    scan.signedPixels = true;
    scan.photometric = QStringLiteral("MONOCHROME1");
    scan.transferSyntax = QStringLiteral("1.2.840.10008.1.2.5");
    scan.modality = QStringLiteral("CT");
    scan.slope = 0.5;
    scan.intercept = -1024;
    scan.windowWidth = 400;
    for (int i = 0; i < 2 * 3 * 2; ++i) {
        // Stored in little-endian order whatever the machine, so the bytes are the same
        // everywhere.
        const qint16 v = qToLittleEndian(qint16(i * 100 - 300));
        scan.pixels.append(reinterpret_cast<const char*>(&v), 2);
    }
    return scan;
}

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
QByteArray answerOf(const DicomScan& scan) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(DicomScanAnswer::writeScan(scan, out));
    return out.data();
}

QByteArray errorAnswer(const QString& reason) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(DicomScanAnswer::writeError(reason, out));
    return out.data();
}

// The counterpart of decodeError for an answer in memory, with no process involved. "(read)" means
// that the answer was accepted.
QString readError(const QByteArray& answer) {
    try {
        (void)DicomScanAnswer::read(answer);
    } catch (const base::Error& e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

// Offsets in a scan answer: magic and kind, then six 32-bit numbers, flags, four reals.
constexpr int kRowsAt = 5;
// The third of the six numbers, after rows and columns: 5 + 8 = 13.
constexpr int kFramesAt = kRowsAt + 8;
// The fifth of the six numbers, at 5 + 16 = 21.
constexpr int kBitsAt = kRowsAt + 16;
// Past all six numbers, the flags byte and four reals of 8 bytes: 5 + 24 + 1 + 32 = 62. The first
// text starts here with its 32-bit length.
constexpr int kPhotometricAt = kRowsAt + 24 + 1 + 32;

// Overwrites four bytes in place; the caller must make sure that at + 4 does not pass the end.
void putU32(QByteArray& bytes, int at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

TEST(DicomScanAnswer, CarriesAScanOrAReasonAndRefusesAnyOtherAnswer) {
    const DicomScan scan = smallScan();
    const QByteArray good = answerOf(scan);
    expectSameScan(DicomScanAnswer::read(good), scan, "round trip");
    // An absent window must come back as absent, not as zero.
    DicomScan noWindow = scan;
    noWindow.windowWidth.reset();
    noWindow.pixels.append(6, 'x');  // more pixels than the frames need, as the reader allows
    expectSameScan(DicomScanAnswer::read(answerOf(noWindow)), noWindow, "no window");

    EXPECT_EQ(readError(errorAnswer(QStringLiteral("Unsupported sample size: 32 bits"))),
              QStringLiteral("Unsupported sample size: 32 bits"));
    // A reason is tidied on its way: the line break becomes a space and the control character at
    // the end disappears, so the message stays on one line.
    EXPECT_EQ(readError(errorAnswer(QStringLiteral("two\nlines\x01"))),
              QStringLiteral("two lines"));

    // The pixels come last, right after their 64-bit length, so the length sits 8 bytes before
    // them.
    const qsizetype pixelLengthAt = good.size() - scan.pixels.size() - 8;
    // Each case changes one thing in a good answer, so that change alone must cause the refusal.
    // With 3 frames, for example, the header asks for 3 * 2 * 3 * 2 = 36 bytes while only 24
    // follow.
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"other magic", [](QByteArray& b) { b[3] = '2'; }},
        {"other kind", [](QByteArray& b) { b[4] = 'X'; }},
        {"cut in the header", [](QByteArray& b) { b.truncate(kPhotometricAt + 2); }},
        {"a pixel byte missing", [](QByteArray& b) { b.chop(1); }},
        {"a byte too many", [](QByteArray& b) { b.append('x'); }},
        {"pixels shorter than the frames", [](QByteArray& b) { putU32(b, kFramesAt, 3); }},
        {"no rows", [](QByteArray& b) { putU32(b, kRowsAt, 0); }},
        {"negative rows", [](QByteArray& b) { putU32(b, kRowsAt, quint32(-2)); }},
        {"12-bit samples", [](QByteArray& b) { putU32(b, kBitsAt, 12); }},
        {"sizes whose product overflows",
         [](QByteArray& b) {
             // The product of the three sizes is about 2 to the power 93, so even 64-bit
             // arithmetic would wrap round and could give a small, believable size.
             for (int at : {kRowsAt, kRowsAt + 4, kFramesAt}) putU32(b, at, 0x7fffffff);
         }},
        {"a text past the answer", [](QByteArray& b) { putU32(b, kPhotometricAt, 1000); }},
        {"a text over its limit", [](QByteArray& b) { putU32(b, kPhotometricAt, 1u << 20); }},
        {"a pixel length past the limit",
         [pixelLengthAt](QByteArray& b) {
             // One byte over the limit, the smallest length that must be refused for its size.
             qToLittleEndian(quint64(DicomScanAnswer::kMaxPixelBytes) + 1,
                             b.data() + pixelLengthAt);
         }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so the damage does not add up.
        QByteArray bytes = good;
        c.damage(bytes);
        EXPECT_EQ(readError(bytes), kFailed) << c.name;
    }
    // A reason that is blank once tidied would leave the user with an empty message, so the
    // general one takes its place. A byte after the reason spoils an error answer just as it
    // spoils a scan.
    EXPECT_EQ(readError(errorAnswer(QStringLiteral(" \n "))), kFailed) << "blank reason";
    EXPECT_EQ(readError(errorAnswer(QStringLiteral("x")) + 'y'), kFailed) << "after the reason";
}

}  // namespace
