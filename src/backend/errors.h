#pragma once

#include "base/errors.h"

namespace backend {

// Codes of BackendError, as the hosted backend names them.
namespace code {
inline constexpr char kPermissionDenied[] = "permission-denied";
inline constexpr char kNotFound[] = "not-found";
inline constexpr char kFailedPrecondition[] = "failed-precondition";
inline constexpr char kUnauthenticated[] = "unauthenticated";
inline constexpr char kInvalidArgument[] = "invalid-argument";
inline constexpr char kDeadlineExceeded[] = "deadline-exceeded";
inline constexpr char kAlreadyExists[] = "already-exists";
inline constexpr char kResourceExhausted[] = "resource-exhausted";
inline constexpr char kUnavailable[] = "unavailable";
inline constexpr char kAborted[] = "aborted";
inline constexpr char kInternal[] = "internal";
inline constexpr char kUnimplemented[] = "unimplemented";
inline constexpr char kCancelled[] = "cancelled";
}  // namespace code

// A failure reported by the backend: a code and a message that contains it
// ("[permission-denied] Missing or insufficient permissions.").
class BackendError : public base::Error {
public:
    BackendError(QString code, const QString& text);
    [[nodiscard]] const QString& code() const { return code_; }
    [[nodiscard]] const QString& text() const { return text_; }

private:
    QString code_;
    QString text_;
};

// A callable function's failure: its text was written for the member ("This meeting has
// ended."), unlike the store's and storage's, which name rules, paths and objects.
class FunctionError final : public BackendError {
public:
    using BackendError::BackendError;
};

// A failure of the authentication service, with the codes the sign-in screens tell apart
// ("invalid-verification-code", "wrong-password", ...).
class AuthError : public base::Error {
public:
    AuthError(QString code, const QString& text);
    [[nodiscard]] const QString& code() const { return code_; }
    [[nodiscard]] const QString& text() const { return text_; }

private:
    QString code_;
    QString text_;
};

}  // namespace backend
