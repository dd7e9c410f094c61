#pragma once

#include <QString>

namespace base {

// Values from the operating system's secure random source.
[[nodiscard]] QString randomId(int length = 20);  // letters and digits
[[nodiscard]] QString randomDigits(int length);   // one-time codes
[[nodiscard]] QByteArray randomBytes(int length);
[[nodiscard]] QString uuidV4();  // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"

}  // namespace base
