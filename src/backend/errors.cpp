/*
 * Both errors pass "[code] text" to their base, which is initialised first, before code_ takes the
 * string by move.
 */
#include "backend/errors.h"

namespace backend {

BackendError::BackendError(QString code, const QString& text)
    : base::Error(u'[' + code + QStringLiteral("] ") + text), code_(std::move(code)), text_(text) {}

AuthError::AuthError(QString code, const QString& text)
    : base::Error(u'[' + code + QStringLiteral("] ") + text), code_(std::move(code)), text_(text) {}

}  // namespace backend
