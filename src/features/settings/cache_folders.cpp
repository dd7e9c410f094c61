/*
 * Walks cache folders to add up file sizes or delete what is inside, and lists the files this
 * process has open. Comparisons use canonical paths on both sides, so the set given to empty()
 * must hold canonical paths, as openFiles() returns them.
 */
#include "features/settings/cache_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace cache_folders {
namespace {

bool holds(const QString& folder, const QSet<QString>& inUse) {
    // The slash keeps sibling names apart: "/c/media" holds "/c/media/a" but not "/c/media2/a".
    const QString prefix = folder + u'/';
    for (const QString& path : inUse) {
        if (path.startsWith(prefix)) return true;
    }
    return false;
}

bool isSpared(const QString& path, const QStringList& spared) {
    for (const QString& folder : spared) {
        if (path == folder || path.startsWith(folder + u'/')) return true;
    }
    return false;
}

QStringList canonicalPaths(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) {
        const QString path = QFileInfo(folder).canonicalFilePath();
        // A folder that doesn't exist has an empty canonical path. Kept, it would make isSpared()
        // test for the prefix "/" and so spare every absolute path.
        if (!path.isEmpty()) out.append(path);
    }
    return out;
}

void emptyInside(const QString& folder, const QSet<QString>& inUse, const QStringList& spared) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString path = entry.absoluteFilePath();
        if (isSpared(entry.canonicalFilePath(), spared)) continue;
        if (entry.isDir()) {
            const QString canonical = entry.canonicalFilePath();
            // A folder with an open file somewhere below is entered instead of removed, so its
            // other contents go while the file and the folders leading to it stay.
            if (holds(canonical, inUse)) {
                emptyInside(path, inUse, spared);
            } else {
                QDir(path).removeRecursively();
            }
        } else if (!inUse.contains(entry.canonicalFilePath())) {
            QFile::remove(path);
        }
    }
}

}  // namespace

qint64 sumDir(const QString& folder, const QStringList& spared) {
    const QStringList skip = canonicalPaths(spared);
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The System filter also lists pipes, sockets and broken links, which have no length to
        // count.
        if (info.isSymLink() || !info.isFile()) continue;
        if (!skip.isEmpty() && isSpared(info.canonicalFilePath(), skip)) continue;
        total += std::max<qint64>(0, info.size());
    }
    return total;
}

void empty(const QString& folder, const QSet<QString>& inUse, const QStringList& spared) {
    // QDir reads an empty path as the current directory, so without this check an empty argument
    // would clear the working directory.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    emptyInside(folder, inUse, canonicalPaths(spared));
}

QSet<QString> openFiles() {
    QSet<QString> out;
    const QFileInfoList fds =
        QDir(QStringLiteral("/proc/self/fd"))
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fd : fds) {
        const QString target = fd.symLinkTarget();
        // Pipes, sockets and files already deleted have no existing path, so they turn into the
        // empty string, which is taken out once after the loop.
        if (target.startsWith(u'/')) out.insert(QFileInfo(target).canonicalFilePath());
    }
    out.remove(QString());
    return out;
}

}  // namespace cache_folders
