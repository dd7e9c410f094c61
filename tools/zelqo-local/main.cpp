// zelqo-local: the command-line companion of the embedded backend. It plays the roles that
// live outside the program — the member's phone approving a pairing code, the backend
// verifying an account, the SMS outbox — and seeds the documents only the backend writes. It
// is a client of the backend's server, which runs each command (and starts when none runs):
// the tool itself holds no part of the backend.
#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <cstdio>

#include "backend/deployment.h"
#include "backend/remote/server_link.h"
#include "backend/wire/protocol.h"
#include "base/environment.h"
#include "base/errors.h"

namespace {

void printLines(FILE* to, const QCborValue& lines) {
    for (const QCborValue& line : lines.toArray())
        std::fprintf(to, "%s\n", line.toString().toLocal8Bit().constData());
}

QCoro::Task<> runCommand(backend::remote::ServerLink* link, QStringList args, int* code) {
    try {
        co_await link->open();
        QCborMap m;
        m.insert(QLatin1String("args"), QCborArray::fromStringList(args));
        const QCborMap answer = (co_await link->request(backend::wire::op::kCompanion, m,
                                                        backend::remote::ServerLink::Retry::Never))
                                    .toMap();
        printLines(stdout, answer.value(QLatin1String("out")));
        printLines(stderr, answer.value(QLatin1String("err")));
        *code = int(answer.value(QLatin1String("code")).toInteger());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelqo-local: %s\n", base::errorText(e).toLocal8Bit().constData());
        *code = 1;
    }
    // Queued: a command that fails before the event loop runs still ends the process.
    QMetaObject::invokeMethod(
        qApp, [c = *code] { QCoreApplication::exit(c); }, Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqo-local"));
    QStringList args = app.arguments().mid(1);
    base::Environment env;
    QString folder;
    if (args.size() >= 2 && args[0] == QLatin1String("--backend")) {
        folder = args[1];
        args = args.mid(2);
    }
    if (folder.isEmpty()) folder = backend::Deployment::instance().localBackendFolder();
    backend::remote::ServerLink::Options options;
    options.backendFolder = folder;
    options.companion = true;
    backend::remote::ServerLink link(options);
    int code = 0;
    auto task = runCommand(&link, args, &code);
    return app.exec();
}
