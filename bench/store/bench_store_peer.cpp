// Another instance on the same backend folder: sends messages at an uneven pace, each
// stamped with its send time so that the listening process can measure the delay; or, with
// --single PREFIX COUNT, writes COUNT documents into "bulk", one commit each, while listening
// to it, and ends when its snapshot holds every document of both writers once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "base/clock.h"
#include "base/environment.h"
#include "bench/store/data_set.h"

namespace {

QCoro::Task<> commitOne(backend::WriteBatch batch) {
    co_await batch.commit();
}

int singleWrites(backend::Firestore& db, const QString& prefix, int count) {
    backend::QuerySnapshot last;
    base::Subscription sub =
        db.collection(QStringLiteral("bulk")).listen([&](const backend::QuerySnapshot& s) {
            last = s;
        });
    for (int i = 0; i < count; ++i) {
        backend::WriteBatch batch = db.batch();
        batch.set(db.doc(QStringLiteral("bulk/%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'))),
                  {{QStringLiteral("n"), i}});
        auto task = commitOne(std::move(batch));
        if (!task.isReady()) return 3;
        QCoreApplication::processEvents();
    }
    QElapsedTimer waited;
    waited.start();
    while (last.size() != 2 * count && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    QSet<QString> ids;
    for (const backend::DocumentSnapshot& d : last.docs()) ids.insert(d.id());
    return ids.size() == 2 * count && last.size() == 2 * count ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[2]) == "--single") {
        base::Environment env;
        backend::local::LocalBackend backend(QString::fromLocal8Bit(argv[1]));
        backend.engine().setRules(std::make_shared<backend::local::AllowAllRules>());
        return singleWrites(backend.firestore(), QString::fromLocal8Bit(argv[3]),
                            QByteArray(argv[4]).toInt());
    }
    if (argc != 4) return 2;
    base::Environment env;
    backend::local::LocalBackend backend(QString::fromLocal8Bit(argv[1]));
    // The store's cross-process figure is taken without rules.
    backend.engine().setRules(std::make_shared<backend::local::AllowAllRules>());
    backend::Firestore& db = backend.firestore();
    const QString chat = QString::fromLocal8Bit(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        QThread::msleep(20 + QRandomGenerator::global()->bounded(40));
        const qint64 now = base::Clock::instance().now().toMicrosecondsSinceEpoch();
        bench::Message m{chat, QStringLiteral("peer%1").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral("user001"), bench::body(i), now + 1000000000};
        backend::Fields fields = bench::messageFields(m);
        fields.insert(QStringLiteral("sentAtUs"), now);
        backend::WriteBatch batch = db.batch();
        batch.set(db.doc(QStringLiteral("chats/%1/messages/%2").arg(chat, m.id)), fields);
        batch.update(db.doc(QStringLiteral("chats/") + chat),
                     {{QStringLiteral("lastMessageBody"), m.body},
                      {QStringLiteral("lastSenderId"), m.senderId}});
        auto task = batch.commit();  // the embedded store commits synchronously
        if (!task.isReady()) return 3;
    }
    return 0;
}
