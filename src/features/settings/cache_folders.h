#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Measuring and emptying the program's own cache folders. Links are never followed nor
// deleted, and files this program holds open (a voice note being recorded, a document on
// screen) are left in place. Everything here blocks: run it off the UI thread.
namespace cache_folders {

// The total length of the files under `folder`, outside the `spared` folders; what could not
// be read counts nothing.
[[nodiscard]] qint64 sumDir(const QString& folder, const QStringList& spared = {});

// Deletes what lies in `folder` (not the folder itself), sparing `inUse` paths and the
// folders that hold them and the `spared` folders, and leaving links alone. A deletion that
// fails is skipped.
void empty(const QString& folder, const QSet<QString>& inUse, const QStringList& spared = {});

// The canonical paths of the files this process has open.
[[nodiscard]] QSet<QString> openFiles();

}  // namespace cache_folders
