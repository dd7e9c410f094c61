/*
 * Filters the events of a watched object for drags that carry local files. Drag moves and the
 * final drop go through the same URL filter, so a drag is accepted on the same terms as its drop
 * is reported. Events without local files go on to the base filter, which leaves them to the
 * watched object.
 */
#include "platform/drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace platform {
namespace {

bool isSeparator(QChar c) {
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

}  // namespace

DropTarget::DropTarget(QObject* parent) : QObject(parent) {}

QString DropTarget::fileNameOf(const QString& path) {
    // Trailing separators are skipped first, so "/home/a/" gives "a"; a path of separators alone
    // gives an empty name.
    int end = int(path.size());
    while (end > 0 && isSeparator(path.at(end - 1))) --end;
    int start = end;
    while (start > 0 && !isSeparator(path.at(start - 1))) --start;
    return path.mid(start, end - start);
}

QList<DroppedFile> DropTarget::localFiles(const QMimeData& data) {
    QList<DroppedFile> out;
    if (!data.hasUrls()) return out;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty()) continue;
        out.append(DroppedFile{path, fileNameOf(path)});
    }
    return out;
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() && !localFiles(*drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QList<DroppedFile> files =
                drop->mimeData() ? localFiles(*drop->mimeData()) : QList<DroppedFile>{};
            if (files.isEmpty()) break;
            drop->acceptProposedAction();
            Q_EMIT filesDropped(files);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
