#include "platform/audio_recorder.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString AudioRecorder::m4aPath(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    const QString base =
        info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    return QDir::cleanPath(info.path() + u'/' + base + QStringLiteral(".m4a"));
}

}  // namespace platform
