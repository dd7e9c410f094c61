#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

namespace platform {

class KeyValueBox;

// Opens the program's boxes. Opening a box twice gives the same box. Names are plain
// words (letters, digits, "_" and "-"); any other name fails with an argument error.
class KeyValueBoxes {
public:
    virtual ~KeyValueBoxes() = default;

    [[nodiscard]] static KeyValueBoxes& instance();

    virtual QCoro::Task<std::shared_ptr<KeyValueBox>> open(QString name) = 0;
    [[nodiscard]] virtual bool isOpen(const QString& name) const = 0;

    [[nodiscard]] static bool isValidName(const QString& name);
};

}  // namespace platform
