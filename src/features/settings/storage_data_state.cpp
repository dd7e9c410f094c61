/*
 * Measures and empties the cache folders without holding up the UI thread. refresh() and clear()
 * gather their folder lists first, give a closure to offThread() and go on once its answer is
 * back. The worker never touches size_ or clearing_; each change to them is followed by changed.
 * Both methods hold a QPointer to the state, which may be destroyed while the worker runs.
 */
#include "features/settings/storage_data_state.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <functional>

#include "base/errors.h"
#include "base/promise.h"
#include "core/errors/failure_text.h"
#include "core/media/media_auto_saver.h"
#include "core/uploads/upload_coordinator.h"
#include "features/settings/cache_folders.h"
#include "features/viewers/doc_cache.h"
#include "platform/folders.h"
#include "ui/network_image_cache.h"

namespace {

// Runs `work` on a worker thread and hands its result back on the UI thread.
QCoro::Task<qint64> offThread(std::function<qint64()> work) {
    base::Promise<qint64> answer;
    QThread* worker = QThread::create([answer, work]() mutable {
        const qint64 result = work();
        // Posted to the application object's event loop, so the promise is resolved on that thread
        // and not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, result]() mutable { answer.resolve(result); },
            Qt::QueuedConnection);
    });
    // The thread object has no parent, so it has to delete itself once it has finished.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    co_return co_await answer;
}

}  // namespace

StorageDataState::StorageDataState(QObject* parent) : QObject(parent) {}

QStringList StorageDataState::folders() {
    return {platform::Folders::instance().temporary(), ui::NetworkImageCache::instance().folder(),
            DocCache().folder()};
}

QStringList StorageDataState::sparedFolders() {
    // Both spared folders lie inside the temporary folder, which is itself one of the roots, so
    // measuring and emptying must be told to pass them by.
    const QString temporary = platform::Folders::instance().temporary() + u'/';
    return {temporary + QLatin1String(MediaAutoSaver::kFolder),
            temporary + QLatin1String(UploadCoordinator::kOutgoingFolder)};
}

QCoro::Task<> StorageDataState::refresh() {
    QPointer<StorageDataState> self(this);
    size_.reset();
    emit changed();
    qint64 total = 0;
    try {
        const QStringList roots = folders();
        const QStringList spared = sparedFolders();
        // The lists are captured by value, so the closure stays valid even if the state is gone
        // before the worker ends.
        const std::function<qint64()> work = [roots, spared] {
            qint64 sum = 0;
            for (const QString& folder : roots) sum += cache_folders::sumDir(folder, spared);
            return sum;
        };
        // Named first: g++ 12 mishandles temporaries built inside a co_await expression.
        total = co_await offThread(work);
    } catch (const std::exception&) {
        // A failed measurement counts as 0, so size_ still gets a value and the page leaves its
        // measuring state.
        total = 0;
    }
    if (!self) co_return;
    size_ = total;
    emit changed();
}

QCoro::Task<std::optional<QString>> StorageDataState::clear() {
    // This empty answer looks the same as success; a caller that must tell them apart asks
    // clearing() first.
    if (clearing_) co_return std::nullopt;
    QPointer<StorageDataState> self(this);
    clearing_ = true;
    emit changed();
    std::optional<QString> failure;
    try {
        ui::NetworkImageCache::instance().clear();
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    if (!failure) {
        const QStringList roots = folders();
        const QStringList spared = sparedFolders();
        const QSet<QString> inUse = cache_folders::openFiles();
        const std::function<qint64()> work = [roots, inUse, spared] {
            for (const QString& folder : roots) cache_folders::empty(folder, inUse, spared);
            // offThread() needs a number to hand back; nobody reads this one.
            return qint64(0);
        };
        co_await offThread(work);
    }
    // With the state gone there is no flag left to reset, but the caller still gets the error
    // text.
    if (!self) co_return failure;
    clearing_ = false;
    emit changed();
    co_return failure;
}
