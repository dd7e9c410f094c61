/*
 * Creates folders and files closed to other accounts, and closes existing ones by clearing their
 * group and other bits through restrictNative(). makeFolder() alone returns a result: whether a
 * folder stands there in the end.
 */
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

namespace base::private_files {
namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

void restrictNative(const QByteArray& path) {
    struct stat st {};
    // lstat looks at the link itself; chmod would follow it and change the target.
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // 0644 has 0044 set here and becomes 0600; 0400 has nothing to lose and is left alone.
    if ((st.st_mode & kOthers) == 0) return;
    ::chmod(path.constData(), st.st_mode & 07700);
}

}  // namespace

bool makeFolder(const QString& path) {
    // The missing folders, deepest first, so that each is ours alone as soon as it exists.
    QStringList missing;
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
         !p.isEmpty() && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        // Parents come to the front, so mkdir finds each one in place: with only /a there, /a/b/c
        // gives /a/b, then /a/b/c.
        missing.prepend(p);
        if (p == QFileInfo(p).path()) break;
    }
    for (const QString& p : missing) {
        const QByteArray native = QFile::encodeName(p);
        // EEXIST is accepted because something else may have made the folder since the check;
        // isDir() below rules out a plain file.
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
    }
    restrict(path);
    return QFileInfo(path).isDir();
}

void makeFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        restrictNative(native);
        return;
    }
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
}

void restrict(const QString& path) {
    restrictNative(QFile::encodeName(path));
}

void mendTree(const QString& root) {
    restrict(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) restrict(it.next());
}

}  // namespace base::private_files
