// Another instance on the same backend folder: sends messages at an uneven pace, each
// stamped with its send time so that the listening process can measure the delay.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "base/clock.h"
#include "backend/local/engine.h"
#include "base/environment.h"
#include "bench/store/data_set.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
        bench::Message m{chat, QStringLiteral("peer%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("user001"),
                         bench::body(i), now + 1000000000};
        backend::Fields fields = bench::messageFields(m);
        fields.insert(QStringLiteral("sentAtUs"), now);
        backend::WriteBatch batch = db.batch();
        batch.set(db.doc(QStringLiteral("chats/%1/messages/%2").arg(chat, m.id)), fields);
        batch.update(db.doc(QStringLiteral("chats/") + chat),
                     {{QStringLiteral("lastMessageBody"), m.body}, {QStringLiteral("lastSenderId"), m.senderId}});
        auto task = batch.commit();  // the embedded store commits synchronously
        if (!task.isReady()) return 3;
    }
    return 0;
}
