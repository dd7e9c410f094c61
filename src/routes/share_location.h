#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/sharing/incoming_share_file.h"

// A file for the share target: a local path, its name, and its MIME type when one is known.
// The same record as the share intake's, so that both roads reach the target alike.
using ShareTargetFile = IncomingShareFile;

// The shared file that a "file" location with a non-empty path stands for: the platform's
// path of the location, its last path segment ("shared" without one) and the MIME type of
// that name's extension. None for any other location, and for a path that is not a
// regular readable file.
[[nodiscard]] std::optional<ShareTargetFile> shareFileFromLocation(const QString& location);
