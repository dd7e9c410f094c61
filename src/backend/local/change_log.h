#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <optional>

#include "backend/local/stored_doc.h"
#include "backend/value.h"
#include "base/date_time.h"

namespace backend::local {

class Database;

// Where the change log hands other processes' commits.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    // The document as stored now; none when it is missing or does not decode.
    [[nodiscard]] virtual std::optional<StoredDoc> current(const QString& path) = 0;
    // Whether the changes of documents of the collection are wanted commit by commit (live
    // counts), not only as the document is now.
    [[nodiscard]] virtual bool wantsEachChange(const QString& collection) const = 0;
    // Another process changed the document: what is there now, and each of its commits' change
    // (null: not known).
    virtual void changed(const QString& path, const std::optional<StoredDoc>& now,
                         const QList<DocumentChange>* changes) = 0;
    // Changes went by unseen (the log was trimmed past them): look at everything again.
    virtual void lostTrack() = 0;
};

// The store's change log: every commit appends a row per changed document (its commit, what it
// found), so that each process learns of the others' commits. While anyone listens, a change
// of the write-ahead log file starts a look at `PRAGMA data_version` and the new rows (and a
// second one shortly after, for a commit still being finished); a slow poll backs it up. The
// process's own commits were applied when it made them and are passed over.
class ChangeLog final : public QObject {
    Q_OBJECT

public:
    // `logFile` is the write-ahead log that other processes' commits append to.
    ChangeLog(Database& db, QString logFile, ChangeSink& sink);

    // Within a commit's transaction: one changed document. `before` is what the commit found
    // (null: missing) at `priorVersion`.
    void record(qint64 seq, const QString& path, qint64 priorVersion, const Fields* before);
    // Within the transaction, after its rows: trims the log now and then, and returns the last
    // row's id.
    [[nodiscard]] qint64 closeCommit(qint64 seq);
    // After the transaction: the commit's `rows` rows end at `lastRow`.
    void committed(qint64 seq, int rows, qint64 lastRow);

    // Whether anyone listens: only then are other processes' commits read.
    void setListening(bool listening);
    void setPollInterval(base::Millis interval);
    [[nodiscard]] base::Millis pollInterval() const { return pollInterval_; }
    // Reads other processes' commits now.
    void poll();

private:
    void watchLog();

    Database& db_;
    const QString logFile_;
    ChangeSink& sink_;
    bool listening_ = false;
    QFileSystemWatcher logWatcher_;
    QTimer settleTimer_;
    QTimer pollTimer_;
    base::Millis pollInterval_{1000};
    qint64 lastDataVersion_ = -1;
    qint64 lastChangeRow_ = 0;
    // Commits of ours that the poll will read back among others' (their changes are applied).
    QSet<qint64> ownSeqs_;
};

}  // namespace backend::local
