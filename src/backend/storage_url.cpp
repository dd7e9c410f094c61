/*
 * Turns a local file URL under a storage root into its upload token and object path, giving none
 * as soon as a check fails; objectPathOf runs parse and keeps only the path, so both accept the
 * same URLs.
 */
#include "backend/storage_url.h"

#include <QUrl>

#include "backend/path.h"

namespace backend::storage_url {

std::optional<ObjectUrl> parse(const QString& root, const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !u.isLocalFile() || u.hasQuery() || u.hasFragment() || !u.host().isEmpty())
        return std::nullopt;
    const QString file = u.toLocalFile();
    const QString prefix = root + u'/';
    if (!file.startsWith(prefix)) return std::nullopt;
    const QString rest = file.mid(prefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0) return std::nullopt;
    ObjectUrl out{rest.left(slash), rest.mid(slash + 1)};
    if (out.token.startsWith(u'.')) return std::nullopt;
    for (const QString& s : out.path.split(u'/')) {
        if (!path::isValidSegment(s)) return std::nullopt;
    }
    for (QChar c : out.token) {
        if (!c.isLetterOrNumber()) return std::nullopt;
    }
    return out;
}

std::optional<QString> objectPathOf(const QString& root, const QString& url) {
    std::optional<ObjectUrl> parsed = parse(root, url);
    if (!parsed) return std::nullopt;
    return std::move(parsed->path);
}

}  // namespace backend::storage_url
