/*
 * Logs an unreadable document once per path while the program runs, remembering paths in a set
 * that a mutex guards.
 */
#include "core/firestore/record_list.h"

#include <QMutex>
#include <QSet>

#include "base/log.h"

namespace record_list {

void logSkipped(const QString& path, const RecordFormatError& error) {
    static QMutex mutex;
    static QSet<QString> logged;
    {
        // Released before logging, so other threads need not wait for the output.
        const QMutexLocker lock(&mutex);
        if (logged.contains(path)) return;
        logged.insert(path);
    }
    base::log(QStringLiteral("[records] skipping %1: %2").arg(path, error.message()));
}

}  // namespace record_list
