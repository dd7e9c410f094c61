/*
 * Turns file locations into shared items with a MIME type guessed from the name. Locations from
 * the start are converted when asked for, those from later launches as the channel signals them,
 * and both go through the same conversion.
 */
#include "platform/desktop_share_intake.h"

#include <QMimeDatabase>
#include <QUrl>

#include "platform/instance_channel.h"

namespace platform {

DesktopShareIntake::DesktopShareIntake(QStringList startLocations, InstanceChannel* channel,
                                       QObject* parent)
    : QObject(parent), startLocations_(std::move(startLocations)) {
    if (channel) {
        connect(channel, &InstanceChannel::locationsReceived, this,
                [this](const QStringList& locations) { shared_.send(itemsFor(locations)); });
    }
}

QCoro::Task<QList<SharedItem>> DesktopShareIntake::initialItems() {
    // The start locations are not used up: a second call returns the same items again.
    co_return itemsFor(startLocations_);
}

QList<SharedItem> DesktopShareIntake::itemsFor(const QStringList& locations) {
    static const QMimeDatabase mimes;
    QList<SharedItem> out;
    for (const QString& location : locations) {
        const QString path =
            location.startsWith(QLatin1String("file:")) ? QUrl(location).toLocalFile() : location;
        SharedItem item{location, std::nullopt};
        // No file name holds a 0 character, and Qt's lookup of one reads past its own tables.
        if (path.contains(QChar(0))) {
            out.append(item);
            continue;
        }
        const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        // Matching by extension does not open the file. An unknown extension yields the default
        // type, which says nothing, so the item's type stays empty.
        if (type.isValid() && !type.isDefault()) item.mimeType = type.name();
        out.append(item);
    }
    return out;
}

}  // namespace platform
