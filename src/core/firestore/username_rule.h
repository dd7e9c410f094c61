#pragma once

#include <QString>

// The one shape of a username: 3 to 24 characters of a-z, 0-9 and "_". A typed name is
// checked against it before it becomes a document id.
[[nodiscard]] bool isValidUsername(const QString& name);
