// zelqo-server: the backend's server of one backend folder. The program and the companion
// start it for the user when none runs (detached, found through the folder's state file) and
// talk to it over a socket only this account can open; it ends by itself a while after its
// last client has gone. A second server started for a folder that has one exits at once.
//
//   zelqo-server --folder <backend folder> [--idle-exit <seconds>] [--no-rooms]
#include <sys/stat.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

#include "backend/deployment.h"
#include "backend/wire/server_place.h"
#include "base/environment.h"
#include "server/backend_server.h"

int main(int argc, char** argv) {
    // Whatever the server makes is this account's alone.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqo-server"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("folder"), QStringLiteral("The backend folder."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("idle-exit"),
                      QStringLiteral("Seconds without clients before the server ends."),
                      QStringLiteral("seconds"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("no-rooms"), QStringLiteral("Run no media rooms.")});
    parser.addHelpOption();
    parser.process(app);

    base::Environment env;
    QString folder = parser.value(QStringLiteral("folder"));
    if (folder.isEmpty()) folder = backend::Deployment::instance().localBackendFolder();
    const backend::wire::ServerPlace place(folder);
    const server::ServerLock lock(place.lockFile());
    // Another server serves the folder: the client that started this one reaches that one.
    if (!lock.held()) return 0;

    server::BackendServer::Options options;
    options.backendFolder = place.backendFolder();
    options.idleExit =
        base::Millis(qint64(parser.value(QStringLiteral("idle-exit")).toDouble() * 1000));
    options.rooms = !parser.isSet(QStringLiteral("no-rooms"));
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    options.recordingsFolder = videos.isEmpty()
                                   ? place.backendFolder() + QStringLiteral("/recordings")
                                   : videos + QStringLiteral("/Zelqo");
    server::BackendServer server(options);
    QString problem;
    if (!server.start(&problem)) {
        std::fprintf(stderr, "zelqo-server: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    QObject::connect(&server, &server::BackendServer::idle, &app, &QCoreApplication::quit);
    return app.exec();
}
