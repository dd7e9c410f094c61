#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// A file for the share target: a local path, its name, and its MIME type when one is known.
struct ShareTargetFile final {
    QString path;
    QString name;
    std::optional<QString> mimeType;

    friend bool operator==(const ShareTargetFile&, const ShareTargetFile&) = default;
};

Q_DECLARE_METATYPE(ShareTargetFile)

// The MIME type of a lower-case file extension from the table of kinds members share
// (pictures, videos, audio, documents, scans); none for any other.
[[nodiscard]] std::optional<QString> mimeFromExt(const QString& extension);

// The shared file that a "file" location with a non-empty path stands for: the platform's
// path of the location, its last path segment ("shared" without one) and the MIME type of
// that name's extension. None for any other location.
[[nodiscard]] std::optional<ShareTargetFile> shareFileFromLocation(const QString& location);
