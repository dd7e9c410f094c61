/*
 * Keeps a secret as the whole content of a small file, named by a hash of the backend folder's
 * real path.
 */
#include "backend/session_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/log.h"
#include "base/private_files.h"

namespace backend {

QString SessionFile::defaultPathFor(const QString& backendFolder) {
    // The folder must exist first: canonicalFilePath() is empty for a missing path, and all
    // missing folders would then share one name.
    base::private_files::makeFolder(backendFolder);
    const QByteArray key = QFileInfo(backendFolder).canonicalFilePath().toUtf8();
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/backend-sessions/") + name;
}

QString SessionFile::load() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll().trimmed());
}

bool SessionFile::store(const QString& secret) const {
    base::private_files::makeFolder(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        base::log(QStringLiteral("[auth] cannot keep the session in %1").arg(path_));
        return false;
    }
    // Access is narrowed before the secret is written, and the old file is replaced only at
    // commit().
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(secret.toLatin1());
    return f.commit();
}

void SessionFile::clear() const {
    QFile::remove(path_);
}

}  // namespace backend
