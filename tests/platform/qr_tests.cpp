/*
 * Checks QR codes by a full round trip: a text is encoded, painted into an image in one of the
 * program's styles, and read back by the decoder, which must return exactly that text. The
 * remaining tests cover the limits of the encoder, the position of the finder patterns, and
 * decoding of turned, blank and missing images. Since painter and decoder are tested together, a
 * failed round trip may lie with either of them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include "base/errors.h"
#include "platform/qr_code.h"
#include "platform/qr_decoder.h"
#include "platform/qr_painter.h"

namespace {

struct RoundTrip {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores only.
    const char* name;
    QString text;
    platform::QrStyle style;
    // Edge of the square image in pixels. A longer text needs more modules, so it needs a larger
    // side to stay readable.
    int side;
};

QImage draw(const platform::QrCode& code, const platform::QrStyle& style, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the decoder needs a light ground around the
    // modules.
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::QrPainter::paint(painter, QRectF(0, 0, side, side), code, style);
    return image;
}

platform::QrStyle styled(platform::QrModuleShape modules, platform::QrFinderShape finders,
                         QColor moduleColor, QColor finderColor, qreal margin,
                         bool gapless = true) {
    platform::QrStyle style;
    style.moduleShape = modules;
    style.finderShape = finders;
    style.moduleColor = moduleColor;
    style.finderColor = finderColor;
    style.margin = margin;
    style.gapless = gapless;
    return style;
}

class QrRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(QrRoundTrip, DrawnCodeReadsBackAsItsText) {
    const RoundTrip& c = GetParam();
    const auto code = platform::QrCode::encode(c.text);
    ASSERT_TRUE(code.has_value());
    // Comparing with a list of one also proves that no second code was found in the picture.
    EXPECT_EQ(platform::QrDecoder::decode(draw(*code, c.style, c.side)), QStringList{c.text});
}

// Accented letters, a long dash, line breaks and the backslashes of vCard escaping all have to
// survive unchanged. The doubled backslashes are C++ escapes for single ones.
const QString kCard = QStringLiteral(
    "BEGIN:VCARD\nVERSION:3.0\nFN:Dr. Anaïs Rao\\, MD\nTEL;TYPE=CELL:+919876543210\n"
    "ORG:City Hospital\\; Chennai\nNOTE:Line one\\nline two — "
    "ok\nX-ZELQO:zelqo://u/anais_rao\nEND:VCARD");

INSTANTIATE_TEST_SUITE_P(
    Styles, QrRoundTrip,
    ::testing::Values(
        // The pairing screen: dark green squares on white with a margin.
        RoundTrip{"pairing", QStringLiteral("zelqo-link:AbCdEfGhIjKlMnOpQrSt:123456"),
                  styled(platform::QrModuleShape::square, platform::QrFinderShape::square,
                         QColor(0x00, 0x4d, 0x40), QColor(0x00, 0x4d, 0x40), 12),
                  260},
        // The contact card: near-black modules, finders in the brand colour, a quiet margin.
        RoundTrip{"card", kCard,
                  styled(platform::QrModuleShape::square, platform::QrFinderShape::square,
                         QColor(0x11, 0x11, 0x11), QColor(0x00, 0x70, 0x61), 10),
                  520},
        RoundTrip{"round", QStringLiteral("https://example.org/u/someone"),
                  styled(platform::QrModuleShape::circle, platform::QrFinderShape::circle,
                         Qt::black, Qt::black, 16),
                  400},
        RoundTrip{"gaps", QStringLiteral("gaps between modules"),
                  styled(platform::QrModuleShape::square, platform::QrFinderShape::square,
                         Qt::black, Qt::black, 16, false),
                  300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QrCode, TooLongTextHasNoCodeAndSmallTextTheSmallestVersion) {
    // Lowercase letters have to be stored as bytes, and even the largest QR code holds only 2953
    // of those at the lowest error correction, so 3000 cannot fit.
    EXPECT_FALSE(platform::QrCode::encode(QString(3000, u'x'), platform::QrErrorCorrection::low)
                     .has_value());
    const auto small = platform::QrCode::encode(QStringLiteral("hi"));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->version(), 1);
    // The side grows by four modules with each version, 17 + 4 * version, which gives 21 for
    // version 1.
    EXPECT_EQ(small->size(), 21);
    // The finder corners, and not the fourth corner.
    EXPECT_TRUE(small->isFinder(0, 0) && small->isFinder(20, 6) && small->isFinder(6, 20));
    // A finder pattern is seven modules wide, so on a side of 21 it covers 0 to 6 or 14 to 20. The
    // points above lie on those edges; the fourth corner has no pattern, and that is how a reader
    // tells which way up the code is.
    EXPECT_FALSE(small->isFinder(20, 20));
}

TEST(QrDecoder, ReadsTurnedPhotosAndFilesAndNothingFromBlankImages) {
    const QString text = QStringLiteral("zelqo-link:req:654321");
    const QImage upright =
        draw(*platform::QrCode::encode(text), platform::QrStyle{.margin = 20}, 300);
    // A quarter turn, as from a phone held sideways.
    const QImage turned = upright.transformed(QTransform().rotate(90));
    EXPECT_EQ(platform::QrDecoder::decode(turned), QStringList{text});

    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // An image without a code is an ordinary result and gives an empty list, and so does a null
    // image. A file that cannot be read is an error and throws, as the last check shows.
    EXPECT_TRUE(platform::QrDecoder::decode(blank).isEmpty());
    EXPECT_TRUE(platform::QrDecoder::decode(QImage()).isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(upright.save(path));
    EXPECT_EQ(platform::QrDecoder::decodeFile(path), QStringList{text});
    EXPECT_THROW((void)platform::QrDecoder::decodeFile(dir.filePath(QStringLiteral("missing.png"))),
                 base::Error);
}

}  // namespace
