#pragma once

#include <QString>
#include <optional>

namespace backend::storage_url {

// A download URL of the embedded backend's storage: the file of an object under `root`, in
// the folder of the upload token it was made for.
struct ObjectUrl {
    QString token;
    QString path;
};
[[nodiscard]] std::optional<ObjectUrl> parse(const QString& root, const QString& url);
// The object path that a download URL of the storage under `root` names; none for any
// other URL (the web, another folder, a malformed token).
[[nodiscard]] std::optional<QString> objectPathOf(const QString& root, const QString& url);

}  // namespace backend::storage_url
