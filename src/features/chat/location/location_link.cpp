/*
 * Turns a message's coordinates into a map link, checking the input before the link is put
 * together.
 */
#include "features/chat/location/location_link.h"

#include <QLocale>

#include "core/firestore/fs_message.h"

namespace {

QString shortest(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

std::optional<QUrl> LocationLink::mapUrl(const QString& service, const FsMessage& message) {
    if (!message.latitude || !message.longitude) return std::nullopt;
    const QUrl base(service);
    const QString scheme = base.scheme().toLower();
    // A valid URL can still be relative, such as "maps/x", so the host and scheme are tested as
    // well.
    if (!base.isValid() || base.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    // Trailing slashes are cut so that the added "/?q=" does not double them: an address ending in
    // "/a//" with 1.5 and 2 ends in "/a/?q=1.5,2".
    QString address = service;
    while (address.endsWith(u'/')) address.chop(1);
    const QUrl url(address + QStringLiteral("/?q=") + shortest(*message.latitude) + u',' +
                   shortest(*message.longitude));
    if (!url.isValid()) return std::nullopt;
    return url;
}
