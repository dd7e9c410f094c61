#pragma once

#include <QString>

// Whether a URL names an object of this program's own storage. Pictures, previews and files
// another member put in a message are loaded only from there; the widgets ask this rather than
// the backend.
[[nodiscard]] bool isOwnStorageUrl(const QString& url);
