#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Fuzz input as the program receives outside text: UTF-8 as Qt reads it (invalid sequences
// become U+FFFD), optionally cut into fields at 0 bytes.
namespace fuzz_input {

inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Exactly n fields: the text cut at 0 bytes, missing ones empty, the rest joined into the last.
inline QStringList fields(const uint8_t* data, size_t size, int n) {
    QStringList parts = text(data, size).split(QChar(0));
    while (parts.size() < n) parts.append(QString());
    while (parts.size() > n) parts[n - 1] += QChar(0) + parts.takeAt(n);
    return parts;
}

// A broken promise of the code under test: reported like a crash.
[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

}  // namespace fuzz_input
