#include "backend/local/storage_refs.h"

#include <QUrl>

#include "backend/local/codec.h"
#include "backend/local/sqlite.h"
#include "backend/path.h"

namespace backend::local::storage_refs {
namespace {

const char* const kReferringFields[] = {"attachmentUrl", "thumbnailUrl", "previewUrl"};

}  // namespace

QString objectRoot(const QString& folder) {
    return folder + QStringLiteral("/storage/o");
}

std::optional<QString> objectPathOf(const QString& root, const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !u.isLocalFile() || u.hasQuery() || u.hasFragment() || !u.host().isEmpty())
        return std::nullopt;
    const QString file = u.toLocalFile();
    const QString prefix = root + u'/';
    if (!file.startsWith(prefix)) return std::nullopt;
    const QString rest = file.mid(prefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0) return std::nullopt;
    const QString token = rest.left(slash);
    const QString objectPath = rest.mid(slash + 1);
    if (token.startsWith(u'.')) return std::nullopt;
    for (const QString& s : objectPath.split(u'/')) {
        if (!path::isValidSegment(s)) return std::nullopt;
    }
    for (QChar c : token) {
        if (!c.isLetterOrNumber()) return std::nullopt;
    }
    return objectPath;
}

bool isMessagePath(const QString& path) {
    // Asked for every written document, so without splitting the path.
    if (!path.startsWith(QLatin1String("chats/")) || path.count(u'/') != 3) return false;
    return QStringView(path).mid(path.indexOf(u'/', 6)).startsWith(u"/messages/");
}

QSet<QString> objectsOf(const QString& root, const Fields& message) {
    QSet<QString> out;
    for (const char* field : kReferringFields) {
        const std::optional<QString> url = message.value(QString::fromLatin1(field)).asString();
        if (!url || url->isEmpty()) continue;
        if (std::optional<QString> object = objectPathOf(root, *url)) out.insert(*object);
    }
    return out;
}

void createSchema(Database& db, const QString& root) {
    bool present = false;
    {
        Statement st = db.prepare(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'storage_refs'");
        present = st.step();
    }
    if (present) return;
    db.exec(
        "CREATE TABLE storage_refs(object TEXT NOT NULL, doc TEXT NOT NULL, PRIMARY KEY(object, "
        "doc)) WITHOUT ROWID");
    // The messages a store already holds.
    Statement docs = db.prepare(
        "SELECT parent, id, data FROM docs WHERE parent LIKE 'chats/%/messages' AND "
        "length(parent) - length(replace(parent, '/', '')) = 2");
    Statement ins = db.prepare("INSERT OR IGNORE INTO storage_refs(object, doc) VALUES(?1, ?2)");
    while (docs.step()) {
        Fields data;
        try {
            data = decodeFields(docs.columnBlobView(2));
        } catch (const std::exception&) {
            continue;  // a damaged message refers to nothing
        }
        const QString doc = path::join(docs.columnText(0), docs.columnText(1));
        for (const QString& object : objectsOf(root, data)) ins.bind(1, object).bind(2, doc).exec();
    }
}

void update(Database& db, const QString& root, const QString& path, const Fields* before,
            const Fields* after) {
    const QSet<QString> was = before ? objectsOf(root, *before) : QSet<QString>();
    const QSet<QString> now = after ? objectsOf(root, *after) : QSet<QString>();
    if (was == now) return;
    Statement& del = db.cached("DELETE FROM storage_refs WHERE object = ?1 AND doc = ?2");
    for (const QString& object : was - now) del.bind(1, object).bind(2, path).exec();
    Statement& ins = db.cached("INSERT OR IGNORE INTO storage_refs(object, doc) VALUES(?1, ?2)");
    for (const QString& object : now - was) ins.bind(1, object).bind(2, path).exec();
}

bool isReferenced(Database& db, const QString& objectPath) {
    Statement& st = db.cached("SELECT 1 FROM storage_refs WHERE object = ?1 LIMIT 1");
    st.bind(1, objectPath);
    const bool found = st.step();
    st.reset();
    return found;
}

}  // namespace backend::local::storage_refs
