/*
 * Wraps one SQLite connection and its prepared statements, and turns failed prepares, steps and
 * execs into BackendError. Opening proves that the file takes a write lock; if the file cannot be
 * written, db_ becomes an in-memory copy and the reason is kept, so later calls work the same way
 * on either. Statements from cached() belong to the connection and are shared, so each use has to
 * end with a reset. The connection is opened without SQLite's own mutex, so two threads must not
 * use it at once.
 */
#include "backend/local/sqlite.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QHash>
#include <QUrl>

#include "backend/errors.h"
#include "base/log.h"

namespace backend::local {
namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    // Read before anything else is called on the connection, as a later call may overwrite the
    // error.
    const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const QString message = QStringLiteral("Local database %1 failed: %2")
                                .arg(QString::fromUtf8(what),
                                     QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY. Lock conflicts thus become "unavailable", the rest "internal".
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw BackendError(QString::fromLatin1(code::kUnavailable), message);
    }
    throw BackendError(QString::fromLatin1(code::kInternal), message);
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    // PERSISTENT tells SQLite that the statement will be kept for long. When preparing fails stmt_
    // stays null, so the throw leaves nothing to finalize.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    // The source gives up its handle, otherwise both destructors would finalize it.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    // Parameters are numbered from 1, while the column readers below count from 0.
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& text) {
    return bindText(index, text.toUtf8());
}

Statement& Statement::bindText(int index, const QByteArray& utf8) {
    // SQLITE_TRANSIENT makes SQLite take its own copy. bind() passes a temporary that is gone
    // before step() runs.
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& blob) {
    sqlite3_bind_blob(stmt_, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Resetting first ends the failed run, so that it holds no lock while the exception travels.
    // The connection still reports the step's error afterwards, which fail() reads.
    sqlite3_reset(stmt_);
    fail(db_, "step");
}

void Statement::exec() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter left unbound in the
    // next run NULL instead of a leftover.
    sqlite3_clear_bindings(stmt_);
}

qint64 Statement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QString Statement::columnText(int column) const {
    // The text must be fetched before its length: SQLite may convert the value to UTF-8 here, and
    // the byte count then refers to the converted form. NULL gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::columnBlob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

// Copies of the returned QByteArray share SQLite's memory as well; use columnBlob() for bytes that
// must last.
QByteArray Statement::columnBlobView(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray::fromRawData(data, sqlite3_column_bytes(stmt_, column));
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

struct Database::Cache {
    // Keyed by the address of the SQL text, not its content, so callers must pass string literals:
    // a reused buffer would find the statement of its earlier text. The statements live on the
    // heap so that references to them survive a rehash.
    QHash<const char*, Statement*> statements;
    ~Cache() { qDeleteAll(statements); }
};

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kLockNoticeMs = 5000;
// Shared by the whole process and read during each wait, two minutes unless setOpenLockWait()
// changes it.
int openLockWaitMs = 120000;

// Waits for another process's write lock while opening, and says so once it takes long.
struct LockWait {
    QString file;
    QElapsedTimer waited;
    bool noticed = false;

    static int onBusy(void* self, int) {
        auto* w = static_cast<LockWait*>(self);
        // The clock starts at the first conflict and runs on across both steps of the probe: if
        // switching to WAL was held up for 50 s, BEGIN has 70 s of the 120 left.
        if (!w->waited.isValid()) w->waited.start();
        if (!w->noticed && w->waited.elapsed() >= kLockNoticeMs) {
            w->noticed = true;
            base::log(QStringLiteral("[store] waiting: another process holds %1 for writing")
                          .arg(w->file));
        }
        // Returning 0 makes SQLite give up with SQLITE_BUSY; any other value makes it try again.
        if (w->waited.elapsed() >= openLockWaitMs) return 0;
        sqlite3_sleep(20);
        return 1;
    }
};

// Errors that lead to the read-only copy instead of an exception. A held lock is not among them,
// because it passes.
bool isUnwritable(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
           primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_AUTH;
}

}  // namespace

void Database::setOpenLockWait(int milliseconds) {
    openLockWaitMs = milliseconds;
}

Database::Database(const QString& file) : cache_(std::make_unique<Cache>()) {
    writeProblem_ = probeWrite(file);
    if (!writeProblem_.isEmpty()) {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        openReadOnlyCopy(file);
    }
    // A connection has one busy handler, and this call sets it, so it has to follow the probe,
    // which installs and clears its own.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

QString Database::probeWrite(const QString& file) {
    const QByteArray name = file.toUtf8();
    const int rc =
        sqlite3_open_v2(name.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto problem = [&](int code) {
        return QStringLiteral("The local database %1 cannot be written: %2.")
            .arg(file, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code)));
    };
    if (rc != SQLITE_OK) {
        if (isUnwritable(rc)) return problem(rc);
        fail(db_, "open");
    }
    // Asked to open a write-protected file for writing, SQLite can fall back to read-only and
    // still report success.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        return QStringLiteral("The local database %1 cannot be written: the file is read-only.")
            .arg(file);
    }
    LockWait wait{file, {}, false};
    sqlite3_busy_handler(db_, &LockWait::onBusy, &wait);
    // Opening alone does not show that the file takes writes. BEGIN IMMEDIATE takes the write lock
    // without changing data, and the rollback below gives it back.
    const int walRc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    const int beginRc = walRc == SQLITE_OK
                            ? sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)
                            : walRc;
    // The handler points at `wait` on this stack frame, so it must be gone before the function
    // returns.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    if (beginRc == SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    const int primary = beginRc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        const QString message =
            QStringLiteral(
                "Another process has held the local database %1 for writing for "
                "%2 s; close the other Zelqo programs or try again later.")
                .arg(file)
                .arg(openLockWaitMs / 1000.0);
        // Closed by hand: this runs inside the constructor, and ~Database() does not run when a
        // constructor throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw BackendError(QString::fromLatin1(code::kUnavailable), message);
    }
    if (isUnwritable(beginRc)) return problem(beginRc);
    fail(db_, "open");
}

void Database::openReadOnlyCopy(const QString& file) {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        fail(db_, "open");
    }
    // A write-ahead log needs its shared-memory file to be read; an unwritable folder cannot
    // have one made, and then the file is read as it stands.
    for (const char* options : {"?mode=ro", "?immutable=1"}) {
        // toEncoded() escapes a "?" or "#" in the file name, which would otherwise end the path
        // early in the URI.
        const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + options;
        sqlite3* source = nullptr;
        const int rc = sqlite3_open_v2(uri.constData(), &source,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        bool copied = false;
        if (rc == SQLITE_OK) {
            if (sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source, "main")) {
                // -1 copies all pages in one step. The copy is a snapshot: what others write to
                // the file later does not appear in it.
                copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
                sqlite3_backup_finish(backup);
            }
        }
        // A failed open can still hand back a handle that needs closing; null is accepted too.
        sqlite3_close_v2(source);
        if (copied) return;
    }
    // Nothing readable: an empty store, which the owner reports as unwritable.
}

Database::~Database() {
    // Cached statements are finalized before the connection closes. With close_v2, a statement
    // from prepare() that is still alive merely delays the real close.
    cache_.reset();
    sqlite3_close_v2(db_);
}

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The text is freed unused, since fail() takes the message from the connection.
        sqlite3_free(err);
        fail(db_, "exec");
    }
}

Statement& Database::cached(const char* sql) {
    auto it = cache_->statements.find(sql);
    if (it != cache_->statements.end()) return **it;
    // Stored only once preparing has succeeded, so a failed one leaves no entry behind.
    auto* stmt = new Statement(db_, sql);
    cache_->statements.insert(sql, stmt);
    return *stmt;
}

qint64 Database::dataVersion() {
    // The number changes when another connection commits to the file, not through this
    // connection's own writes. Compare two readings; a single value means nothing.
    Statement& st = cached("PRAGMA data_version");
    qint64 v = 0;
    if (st.step()) v = st.columnInt(0);
    st.reset();
    return v;
}

qint64 Database::changes() const {
    // Counts the rows of the latest INSERT, UPDATE or DELETE, so read it before running another.
    return sqlite3_changes64(db_);
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
    // The write lock is taken at the start, so a transaction that reads first cannot fail later
    // when it turns to writing. These do not nest: SQLite refuses a BEGIN inside a transaction.
    db_.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (!done_) {
        // A destructor must not throw while another exception is unwinding, and ROLLBACK fails if
        // SQLite has already rolled back by itself.
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void WriteTransaction::commit() {
    db_.exec("COMMIT");
    // Set after COMMIT has succeeded, so a commit that throws is still rolled back by the
    // destructor.
    done_ = true;
}

}  // namespace backend::local
