/*
 * Mirrors the URLs that messages hold as (object, doc) rows, so that a lookup by object finds its
 * messages without decoding any. createSchema makes the tables and fills the rows from the stored
 * messages once; after that, update applies the difference between two states of one message.
 * isReferenced and referringChats answer from the rows alone. The functions keep no state between
 * calls: it all lives in the Database handed in, whose tables have to exist before the other
 * calls.
 */
#include "backend/local/storage_refs.h"

#include <QUrl>

#include "backend/local/codec.h"
#include "backend/local/sqlite.h"
#include "backend/path.h"
#include "backend/storage_url.h"

namespace backend::local::storage_refs {
namespace {

// A URL in any other field makes no reference. Both objectsOf and the token check in update walk
// this list; a field added here is not looked up in messages of a store whose table is already
// filled.
const char* const kReferringFields[] = {"attachmentUrl", "thumbnailUrl", "previewUrl"};

}  // namespace

QString objectRoot(const QString& folder) {
    return folder + QStringLiteral("/storage/o");
}

std::optional<QString> objectPathOf(const QString& root, const QString& url) {
    return storage_url::objectPathOf(root, url);
}

bool isMessagePath(const QString& path) {
    // Asked for every written document, so without splitting the path.
    if (!path.startsWith(QLatin1String("chats/")) || path.count(u'/') != 3) return false;
    // Index 6 is the first character after "chats/", so the slash found from there ends the chat
    // id. In "chats/a/messages/m" it is at 7 and "/messages/m" passes; "chats/a/members/m" fails.
    return QStringView(path).mid(path.indexOf(u'/', 6)).startsWith(u"/messages/");
}

// The result is a set, so a message whose preview and thumbnail name the same object refers to it
// once.
QSet<QString> objectsOf(const QString& root, const Fields& message) {
    QSet<QString> out;
    for (const char* field : kReferringFields) {
        const std::optional<QString> url = message.value(QString::fromLatin1(field)).asString();
        if (!url || url->isEmpty()) continue;
        if (std::optional<QString> object = objectPathOf(root, *url)) out.insert(*object);
    }
    return out;
}

// Both statements do nothing when the table and index exist, so this may run again on a filled
// store.
void createObjectTable(Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS storage_objects(path TEXT PRIMARY KEY, token TEXT NOT NULL, "
        "owner TEXT NOT NULL, "
        "content_type TEXT, custom BLOB, size INTEGER NOT NULL, updated_us INTEGER NOT NULL)");
    // Each upload sums what its member stores.
    db.exec("CREATE INDEX IF NOT EXISTS storage_objects_owner ON storage_objects(owner)");
}

void createSchema(Database& db, const QString& root) {
    createObjectTable(db);
    bool present = false;
    {
        Statement st = db.prepare(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'storage_refs'");
        present = st.step();
    }
    // The table's presence stands for the fill having been done, which is why it is looked up
    // first instead of creating with IF NOT EXISTS.
    if (present) return;
    db.exec(
        "CREATE TABLE storage_refs(object TEXT NOT NULL, doc TEXT NOT NULL, PRIMARY KEY(object, "
        "doc)) WITHOUT ROWID");
    // The messages a store already holds.
    Statement docs = db.prepare(
        "SELECT parent, id, data FROM docs WHERE parent LIKE 'chats/%/messages' AND "
        "length(parent) - length(replace(parent, '/', '')) = 2");
    // In the query above '%' matches slashes too, so the count of two is what keeps out a deeper
    // parent such as chats/a/x/b/messages, which has four.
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
    // From {a, b} to {b, c}, the row of a goes, that of b stays as it is, and c gets one if its
    // token matches below.
    for (const QString& object : was - now) del.bind(1, object).bind(2, path).exec();
    // Only a URL of the object as stored refers to it: one of an object already gone, or with a
    // token made up, keeps nothing alive.
    QSet<QString> current;
    for (const char* field : kReferringFields) {
        if (!after) break;
        const std::optional<QString> url = after->value(QString::fromLatin1(field)).asString();
        const std::optional<storage_url::ObjectUrl> parsed =
            url ? storage_url::parse(root, *url) : std::nullopt;
        // An object named before the change too is passed over: its token is not compared again.
        if (!parsed || !now.contains(parsed->path) || was.contains(parsed->path)) continue;
        Statement& token = db.cached("SELECT token FROM storage_objects WHERE path = ?1");
        token.bind(1, parsed->path);
        if (token.step() && token.columnText(0) == parsed->token) current.insert(parsed->path);
        // The cached statement serves the next field as well, and SQLite refuses to bind one that
        // was stepped and not reset.
        token.reset();
    }
    Statement& ins = db.cached("INSERT OR IGNORE INTO storage_refs(object, doc) VALUES(?1, ?2)");
    for (const QString& object : current) ins.bind(1, object).bind(2, path).exec();
}

bool isReferenced(Database& db, const QString& objectPath) {
    Statement& st = db.cached("SELECT 1 FROM storage_refs WHERE object = ?1 LIMIT 1");
    st.bind(1, objectPath);
    const bool found = st.step();
    st.reset();
    return found;
}

QStringList referringChats(Database& db, const QString& objectPath) {
    Statement& st = db.cached("SELECT doc FROM storage_refs WHERE object = ?1");
    st.bind(1, objectPath);
    QStringList out;
    while (st.step()) {
        // Section 1 of "chats/c1/messages/m1" is "c1"; several messages of one chat give it once.
        const QString chat = st.columnText(0).section(u'/', 1, 1);
        if (!out.contains(chat)) out.append(chat);
    }
    st.reset();
    return out;
}

}  // namespace backend::local::storage_refs
