#pragma once

#include <QString>
#include <QVector>
#include <optional>

namespace platform {

enum class QrErrorCorrection { low, medium, quartile, high };

// The modules of one QR code, encoded with libqrencode in the smallest version that
// holds the text.
class QrCode final {
public:
    // None when the text does not fit any QR version at that level.
    [[nodiscard]] static std::optional<QrCode> encode(
        const QString& text, QrErrorCorrection level = QrErrorCorrection::low);

    [[nodiscard]] int size() const { return size_; }  // modules per side
    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] bool isDark(int x, int y) const { return modules_[y * size_ + x]; }
    // Whether the module belongs to one of the three finder patterns (7 x 7 corners).
    [[nodiscard]] bool isFinder(int x, int y) const;

private:
    QrCode(int version, int size, QVector<bool> modules);

    int version_;
    int size_;
    QVector<bool> modules_;
};

}  // namespace platform
