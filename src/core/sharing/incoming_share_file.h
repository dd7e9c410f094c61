#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// A file shared into the program, as the share target receives it.
struct IncomingShareFile {
    QString path;                     // a local file path
    QString name;                     // its last path segment, or "shared"
    std::optional<QString> mimeType;  // as the operating system reported it

    bool operator==(const IncomingShareFile&) const = default;
};

Q_DECLARE_METATYPE(IncomingShareFile)
