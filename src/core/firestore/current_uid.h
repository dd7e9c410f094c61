#pragma once

#include <QString>
#include <optional>

namespace backend {
class Backend;
}

// The signed-in user's id as the authentication service gives it at this moment.
[[nodiscard]] std::optional<QString> currentUid(backend::Backend& backend);
// The same, or a StateError with `message` when nobody is signed in (before any read or write).
[[nodiscard]] QString requireUid(backend::Backend& backend,
                                 const QString& message = QStringLiteral("Not signed in"));
