// A second process on the same backend folder: writes one message document and exits, or
// with --list prints the ids of a collection's documents.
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

int list(const QString& folder, const QString& collection) {
    base::Environment env;
    backend::local::LocalBackend backend(folder);
    backend.engine().setPolicy({std::make_shared<backend::local::AllowAllRules>()});
    try {
        const auto docs =
            backend.engine().query(backend::QueryData{collection}, backend::local::Identity());
        QStringList ids;
        for (const auto& d : docs) ids << d.id;
        std::printf("%s\n", qPrintable(ids.join(u' ')));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--list") == 0)
        return list(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: backend_peer FOLDER DOC_PATH BODY | --list FOLDER COLLECTION\n");
        return 2;
    }
    base::Environment env;
    backend::local::LocalBackend backend(QString::fromLocal8Bit(argv[1]));
    // A store-level helper: writes past the ruleset.
    backend.engine().setRules(std::make_shared<backend::local::AllowAllRules>());
    try {
        auto task = writeBody(backend.firestore(), QString::fromLocal8Bit(argv[2]),
                              QString::fromLocal8Bit(argv[3]));
        // The embedded store commits synchronously; the task is already done.
        if (!task.isReady()) return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
