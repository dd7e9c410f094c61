#pragma once

#include <QString>
#include <optional>

// The one table of file kinds members send and share (pictures, videos, audio, documents,
// slides, scans): the MIME type of a lower-case file extension, none for any other.
[[nodiscard]] std::optional<QString> mimeTypeOfExtension(const QString& extension);
