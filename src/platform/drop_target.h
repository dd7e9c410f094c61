#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QMimeData;

namespace platform {

struct DroppedFile {
    QString path;
    QString name;

    bool operator==(const DroppedFile&) const = default;
};

// Turns files dragged onto a window into local paths. Install it as an event filter on
// the widget or window that accepts drops; it accepts drags that carry local files and
// reports them in the order dropped.
class DropTarget final : public QObject {
    Q_OBJECT
public:
    explicit DropTarget(QObject* parent = nullptr);

    // The local files among the dragged data (remote URLs are left out).
    [[nodiscard]] static QList<DroppedFile> localFiles(const QMimeData& data);
    // The last segment of a path, cut at this platform's separators.
    [[nodiscard]] static QString fileNameOf(const QString& path);

Q_SIGNALS:
    void filesDropped(const QList<platform::DroppedFile>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform
