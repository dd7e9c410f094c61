/*
 * Turns any caught exception into readable text; a null pointer gives an empty string.
 */
#include "base/errors.h"

namespace base {

// message_ is declared first, so it is already filled when utf8_ is built from it.
Error::Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString errorText(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e)) return own->message();
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr& e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace base
