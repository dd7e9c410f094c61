#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace backend::local {

// A prepared statement. Values are always bound, never spliced into the SQL text.
class Statement final {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, const QString& text);
    Statement& bindText(int index, const QByteArray& utf8);
    Statement& bindBlob(int index, const QByteArray& blob);
    Statement& bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void exec();
    void reset();

    [[nodiscard]] qint64 columnInt(int column) const;
    [[nodiscard]] QString columnText(int column) const;
    [[nodiscard]] QByteArray columnBlob(int column) const;
    // The blob without a copy; valid until the next step or reset.
    [[nodiscard]] QByteArray columnBlobView(int column) const;
    [[nodiscard]] bool columnIsNull(int column) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// One connection to the shared database file. A file this process cannot write is opened
// read-only: its documents are copied into a private in-memory database, so that reads work
// and the owner can say what is wrong (writeProblem()) instead of failing to start.
class Database final {
public:
    explicit Database(const QString& file);

    // How long opening waits for another process that holds the write lock (then it fails
    // with "unavailable"); after the first few seconds it logs that it is waiting.
    static void setOpenLockWait(int milliseconds);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);
    [[nodiscard]] Statement prepare(const char* sql) { return Statement(db_, sql); }
    // Statements reused for the life of the connection.
    [[nodiscard]] Statement& cached(const char* sql);
    [[nodiscard]] qint64 dataVersion();
    [[nodiscard]] qint64 changes() const;
    [[nodiscard]] sqlite3* handle() const { return db_; }
    // Why the file cannot be written, naming it; empty when it can.
    [[nodiscard]] const QString& writeProblem() const { return writeProblem_; }

private:
    // Whether the file takes a write, with the long wait for another writer; throws when
    // that writer keeps the lock past the wait, returns the reason when writing is impossible.
    [[nodiscard]] QString probeWrite(const QString& file);
    void openReadOnlyCopy(const QString& file);

    sqlite3* db_ = nullptr;
    QString writeProblem_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

// Resets a shared statement however the scope is left.
class StatementReset final {
public:
    explicit StatementReset(Statement& statement) : statement_(statement) {}
    ~StatementReset() { statement_.reset(); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    Statement& statement_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class WriteTransaction final {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace backend::local
