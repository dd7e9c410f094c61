// A second launch of the program, as far as the hand-over goes: passes its file
// locations and links to the instance listening on the given name. Exit code 0 when one took them,
// 3 when none listens.
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QStringList>

#include "platform/instance_channel.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    const QString name = args.at(1);
    const QStringList locations = platform::InstanceChannel::locationsFromArguments(args.mid(1));
    const QStringList links = platform::InstanceChannel::linksFromArguments(args.mid(1));
    return QCoro::waitFor(platform::InstanceChannel::handOver(name, locations, links)) ? 0 : 3;
}
