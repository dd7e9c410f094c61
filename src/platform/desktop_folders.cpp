/*
 * Supplies the program's folders and creates each one when it is asked for. FolderRoots holds the
 * paths, either from the system's standard locations or all below one given root, and
 * DesktopFolders keeps them unchanged for its lifetime. Each getter passes its path through
 * ensure(), which makes the folder and, for the program's own four, narrows the permissions.
 */
#include "platform/desktop_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace platform {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creation follows the umask, so the permissions are set in a separate step. That step repeats on
// every call and also narrows a folder that already existed with wider access. It touches the last
// folder of the path, not the parents mkpath() made on the way.
QString ensure(const QString& path, bool ownerOnly) {
    QDir().mkpath(path);
    if (ownerOnly) QFile::setPermissions(path, kOwnerOnly);
    return path;
}

}  // namespace

FolderRoots FolderRoots::standard() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString home = QDir::homePath();
    // Qt gives an empty string when it cannot determine a location; without the fallback the path
    // would be empty.
    if (documents.isEmpty()) documents = home + QStringLiteral("/Documents");
    if (pictures.isEmpty()) pictures = home + QStringLiteral("/Pictures");
    return FolderRoots{
        // The system's shared /tmp is readable by others' listings; keep our temporary
        // files under our own cache folder instead.
        .temporary = cache + QStringLiteral("/tmp"),
        .cache = cache,
        .appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        .appConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
        .documents = documents,
        .pictures = pictures,
    };
}

FolderRoots FolderRoots::under(const QString& root) {
    return FolderRoots{
        .temporary = root + QStringLiteral("/tmp"),
        .cache = root + QStringLiteral("/cache"),
        .appData = root + QStringLiteral("/data"),
        .appConfig = root + QStringLiteral("/config"),
        .documents = root + QStringLiteral("/Documents"),
        .pictures = root + QStringLiteral("/Pictures"),
    };
}

DesktopFolders::DesktopFolders(FolderRoots roots) : roots_(std::move(roots)) {}

QString DesktopFolders::temporary() const {
    return ensure(roots_.temporary, true);
}
QString DesktopFolders::cache() const {
    return ensure(roots_.cache, true);
}
QString DesktopFolders::appData() const {
    return ensure(roots_.appData, true);
}
QString DesktopFolders::appConfig() const {
    return ensure(roots_.appConfig, true);
}
// Documents and pictures are the user's own folders, shared with other programs, so their
// permissions are left as they are.
QString DesktopFolders::documents() const {
    return ensure(roots_.documents, false);
}
QString DesktopFolders::pictures() const {
    return ensure(roots_.pictures, false);
}

}  // namespace platform
