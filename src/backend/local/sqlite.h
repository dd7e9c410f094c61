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

// One connection to the shared database file.
class Database final {
public:
    explicit Database(const QString& file);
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

private:
    sqlite3* db_ = nullptr;
    struct Cache;
    std::unique_ptr<Cache> cache_;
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
