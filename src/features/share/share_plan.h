#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/firestore/fs_message.h"
#include "core/sharing/incoming_share_file.h"

// What the share target does with the shared files, apart from the uploads themselves.
namespace share_plan {

// Images, videos and audio by their MIME type (any case); anything else is a document.
[[nodiscard]] FsMsgType messageType(const std::optional<QString>& mimeType);
// The MIME type stored with the message: lower-cased, "application/octet-stream" when none.
[[nodiscard]] QString storedMimeType(const std::optional<QString>& mimeType);
// Every file an image (the Status row shows).
[[nodiscard]] bool allImages(const QList<IncomingShareFile>& files);
// Why a path cannot be shared: only regular files that can be read (no directory, device
// or pipe, whose whole-file read would never end). None when it can.
[[nodiscard]] std::optional<QString> unusableReason(const QString& path);

[[nodiscard]] QString sharingText(int files, int chats);
[[nodiscard]] QString postedText(int files);
[[nodiscard]] QString title(int selectedChats);
[[nodiscard]] QString buttonLabel(bool sending, int selectedChats);

}  // namespace share_plan
