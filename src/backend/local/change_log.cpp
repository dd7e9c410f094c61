/*
 * Writes a row for each changed document into the shared "changes" table and replays to a sink the
 * rows other processes added. A writer calls record() for each document and closeCommit() inside
 * its transaction, then committed() once it has gone through. The file watcher, the settle timer
 * and the slow poll timer all end in poll(), which reads the rows after lastChangeRow_, groups
 * them by path and calls the sink. lastDataVersion_ tells whether a look is needed at all, and
 * ownSeqs_ keeps this process's commits from being applied twice.
 */
#include "backend/local/change_log.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "backend/local/codec.h"
#include "backend/local/sqlite.h"
#include "backend/path.h"

namespace backend::local {
namespace {

constexpr qint64 kChangeLogKeep = 20000;
constexpr qint64 kTrimEverySeqs = 500;
constexpr int kSettleMs = 12;

// The newest row id, or 0 for an empty log; readers start after it.
qint64 lastChangeRowOf(Database& db) {
    Statement& st = db.cached("SELECT coalesce(max(rowid), 0) FROM changes");
    StatementReset guard{st};
    return st.step() ? st.columnInt(0) : 0;
}

}  // namespace

ChangeLog::ChangeLog(Database& db, QString logFile, ChangeSink& sink)
    : db_(db), logFile_(std::move(logFile)), sink_(sink) {
    lastDataVersion_ = db_.dataVersion();
    lastChangeRow_ = lastChangeRowOf(db_);
    pollTimer_.setTimerType(Qt::CoarseTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &ChangeLog::poll);
    settleTimer_.setSingleShot(true);
    settleTimer_.setTimerType(Qt::PreciseTimer);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &ChangeLog::poll);
    connect(&logWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // The file stays watched after listening stops, so its events are dropped here.
        if (!listening_) return;
        poll();
        // Starting a running timer restarts it, so in a burst of writes the second look comes 12
        // ms after the last event.
        settleTimer_.start();
        watchLog();  // a log that was reset or re-created is watched again
    });
}

// poll() uses the stored fields only when `priorVersion` is not 0, so 0 must go with a document
// that did not exist.
void ChangeLog::record(qint64 seq, const QString& path, qint64 priorVersion, const Fields* before) {
    Statement& change =
        db_.cached("INSERT INTO changes(seq, path, prior, before) VALUES(?1, ?2, ?3, ?4)");
    change.bind(1, seq).bind(2, path).bind(3, priorVersion);
    if (before)
        change.bindBlob(4, encodeFields(*before));
    else
        change.bindNull(4);
    change.exec();
}

// Must directly follow the commit's record() calls on this connection, since last_insert_rowid()
// gives whatever row was inserted last.
qint64 ChangeLog::closeCommit(qint64 seq) {
    Statement& st = db_.cached("SELECT last_insert_rowid()");
    qint64 lastRow = 0;
    if (st.step()) lastRow = st.columnInt(0);
    st.reset();
    // Trimming only at multiples of 500 spares most commits the delete. With a last row of 25000,
    // rows up to 5000 go and the newest 20000 stay.
    if (seq % kTrimEverySeqs == 0) {
        db_.cached("DELETE FROM changes WHERE rowid <= ?1")
            .bind(1, lastRow - kChangeLogKeep)
            .exec();
    }
    return lastRow;
}

// If row 40 was the last seen and our 3 rows end at 43, then 43 - 3 = 40 and the position jumps to
// 43. If another process took row 41, ours end at 44, 41 is not 40, and the commit number is kept
// for poll() to recognise.
void ChangeLog::committed(qint64 seq, int rows, qint64 lastRow) {
    if (rows == 0) return;
    // Our own rows need no second look at the next poll when nothing came in between; else
    // the poll reads them back and knows them as ours.
    if (lastChangeRow_ == lastRow - rows)
        lastChangeRow_ = lastRow;
    else if (listening_)
        ownSeqs_.insert(seq);
}

void ChangeLog::setListening(bool listening) {
    listening_ = listening;
    if (!listening) {
        pollTimer_.stop();
        settleTimer_.stop();
        // Listening again starts from the log's end, so these commits will not be read back.
        ownSeqs_.clear();
    } else if (!pollTimer_.isActive()) {
        watchLog();
        // Changes made while nobody listened need no replay: new listeners read afresh.
        try {
            lastDataVersion_ = db_.dataVersion();
            lastChangeRow_ = lastChangeRowOf(db_);
        } catch (const std::exception&) {
            // Forgetting the version makes the next poll read the rows instead of taking them as
            // seen.
            lastDataVersion_ = -1;
        }
        pollTimer_.start(int(pollInterval_.count()));
    }
}

void ChangeLog::watchLog() {
    // The watcher drops a file that is deleted and cannot add one that does not exist, hence both
    // checks.
    if (!logWatcher_.files().contains(logFile_) && QFileInfo::exists(logFile_))
        logWatcher_.addPath(logFile_);
}

void ChangeLog::setPollInterval(base::Millis interval) {
    pollInterval_ = interval;
    // Restarts a running timer with the new interval; a stopped one picks it up in setListening().
    if (pollTimer_.isActive()) pollTimer_.start(int(interval.count()));
}

void ChangeLog::poll() {
    qint64 version = 0;
    try {
        version = db_.dataVersion();
    } catch (const std::exception&) {
        return;  // busy: try again at the next tick
    }
    if (version == lastDataVersion_) return;
    // Stored before the rows are read, so a commit landing in between changes the version again
    // and gets its own look.
    lastDataVersion_ = version;

    struct Row {
        qint64 seq = 0;
        bool own = false;
        bool known = false;  // whether the row says what the commit found
        QByteArray before;   // empty: the document did not exist
    };
    QStringList order;
    QHash<QString, QList<Row>> byPath;
    qint64 oldest = 0;
    qint64 lastRow = lastChangeRow_;
    try {
        Statement& minRow = db_.cached("SELECT coalesce(min(rowid), 0) FROM changes");
        if (minRow.step()) oldest = minRow.columnInt(0);
        minRow.reset();
        Statement& st = db_.cached(
            "SELECT rowid, seq, path, prior, before FROM changes WHERE rowid > ?1 ORDER BY rowid");
        st.bind(1, lastChangeRow_);
        StatementReset guard{st};
        while (st.step()) {
            lastRow = st.columnInt(0);
            Row row;
            row.seq = st.columnInt(1);
            row.own = ownSeqs_.contains(row.seq);
            row.known = !st.columnIsNull(3);
            // An existing document without fields still encodes to one byte, its zero count, so an
            // empty blob can only mean a missing document.
            if (row.known && st.columnInt(3) != 0) row.before = st.columnBlob(4);
            const QString changedPath = st.columnText(2);
            auto it = byPath.find(changedPath);
            if (it == byPath.end()) {
                order.append(changedPath);
                it = byPath.insert(changedPath, {});
            }
            it->append(std::move(row));
        }
    } catch (const std::exception&) {
        // lastChangeRow_ has not moved yet, so the next poll reads the same rows again.
        lastDataVersion_ = -1;
        return;
    }
    // With row 100 seen and 150 the oldest left, rows 101 to 149 are lost; with 101 the oldest,
    // nothing is. An empty log gives 0 and never counts as trimmed.
    const bool trimmed = oldest > lastChangeRow_ + 1 && lastChangeRow_ > 0;
    lastChangeRow_ = lastRow;
    // Done after all rows are grouped, because one commit can have rows under several paths and
    // each must still be recognised as ours.
    for (const auto& rows : std::as_const(byPath)) {
        for (const Row& row : rows) ownSeqs_.remove(row.seq);
    }
    if (trimmed) {
        // The log was trimmed past what we saw: look at everything again.
        sink_.lostTrack();
        return;
    }
    for (const QString& changedPath : order) {
        const QList<Row>& rows = byPath[changedPath];
        if (std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.own; }))
            continue;  // applied
        const std::optional<StoredDoc> now = sink_.current(changedPath);
        // Each commit of another process, from what it found to what the next commit found
        // (or what is there now); ours were applied when we made them.
        QList<DocumentChange> changes;
        bool known = sink_.wantsEachChange(path::parentOf(changedPath));
        // Say another process changed v1 to v2, we changed v2 to v3, and another changed v3 to v4,
        // which is stored now. The list gets v1 to v2 and v3 to v4; our row is skipped but still
        // supplies the v2 that ends the first change. One unknown row makes the sink get null for
        // the whole path.
        for (qsizetype i = 0; known && i < rows.size(); ++i) {
            if (rows[i].own) continue;
            auto decoded = [&](qsizetype j) -> std::optional<Fields> {
                if (j >= rows.size()) return now ? std::optional(now->data) : std::nullopt;
                if (!rows[j].known) throw std::runtime_error("unknown");
                if (rows[j].before.isEmpty()) return std::nullopt;
                return decodeFields(rows[j].before);
            };
            try {
                changes.append({decoded(i), decoded(i + 1)});
            } catch (const std::exception&) {
                known = false;
            }
        }
        sink_.changed(changedPath, now, known ? &changes : nullptr);
    }
}

}  // namespace backend::local
