// A second process on the same backend folder: writes one message document and exits.
#include <QCoreApplication>
#include <cstdio>

#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "base/environment.h"

namespace {

QCoro::Task<> writeBody(backend::Firestore& db, QString path, QString body) {
    const backend::Fields data{{QStringLiteral("body"), body}};
    co_await db.doc(path).set(data);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: backend_peer FOLDER DOC_PATH BODY\n");
        return 2;
    }
    base::Environment env;
    backend::local::LocalBackend backend(QString::fromLocal8Bit(argv[1]));
    // A store-level helper: writes past the ruleset.
    backend.engine().setRules(std::make_shared<backend::local::AllowAllRules>());
    try {
        auto task = writeBody(backend.firestore(), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        // The embedded store commits synchronously; the task is already done.
        if (!task.isReady()) return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
