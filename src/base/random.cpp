/*
 * Builds random strings and bytes one element at a time from QRandomGenerator::system(); uuidV4()
 * formats sixteen such bytes.
 */
#include "base/random.h"

#include <QRandomGenerator>

namespace base {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Leaves out the literal's closing NUL, so bounded() picks an index from 0 to 61.
constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
}  // namespace

QString randomId(int length) {
    QString out;
    out.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(kAlphabet[rng->bounded(kAlphabetSize)]));
    return out;
}

QString randomDigits(int length) {
    QString out;
    out.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out.append(QLatin1Char(char('0' + rng->bounded(10))));
    return out;
}

QByteArray randomBytes(int length) {
    QByteArray out(length, Qt::Uninitialized);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out[i] = char(rng->bounded(256));
    return out;
}

QString uuidV4() {
    QByteArray b = randomBytes(16);
    // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B.
    b[6] = char((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant, so this hex digit is 8, 9, a or b: 0xFF turns into
    // 0xBF.
    b[8] = char((b[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) +
           u'-' + hex.mid(20, 12);
}

}  // namespace base
