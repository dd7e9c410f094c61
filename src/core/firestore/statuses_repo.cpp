#include "core/firestore/statuses_repo.h"

#include <vector>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/record_list.h"
#include "core/firestore/status_sources_default.h"
#include "platform/picked_image.h"

namespace {

constexpr auto kLifetime = std::chrono::seconds(86400);
constexpr int kActiveLimit = 200;
constexpr int kImageMaxSide = 1600;
constexpr int kImageQuality = 85;

// One listening of watchAllActive: snapshots are filtered one after another, and a snapshot
// that arrives while one is being filtered waits (only the newest is kept).
struct ActiveListening {
    std::shared_ptr<StatusesRepo::PhoneCache> phones;
    StatusSources* sources = nullptr;
    std::optional<QString> me;
    base::Stream<QList<FsStatus>>::DataFn onData;
    bool alive = true;
    bool busy = false;
    std::optional<QList<FsStatus>> waiting;
};

bool admits(const FsStatus& s, const std::optional<QString>& me) {
    const QString mode = s.audienceMode.value_or(QString());
    if (mode == QLatin1String("only_share_with")) return me && s.audienceOnly.contains(*me);
    if (mode == QLatin1String("contacts_except")) return !(me && s.audienceExcept.contains(*me));
    return true;
}

QCoro::Task<> lookUpPhone(std::shared_ptr<ActiveListening> l, QString uid) {
    std::optional<QString> phone;
    try {
        phone = co_await l->sources->phoneOf(uid);
    } catch (...) {
        phone.reset();  // an unreadable profile hides that author, as a missing one does
    }
    l->phones->insert(uid, phone);
}

QCoro::Task<> filterAndEmit(std::shared_ptr<ActiveListening> l, QList<FsStatus> statuses) {
    l->busy = true;
    for (;;) {
        QStringList unknown;
        for (const FsStatus& s : statuses) {
            if (s.authorId == l->me || l->phones->contains(s.authorId) ||
                unknown.contains(s.authorId))
                continue;
            unknown.append(s.authorId);
        }
        std::vector<QCoro::Task<>> lookups;  // started together, awaited together
        lookups.reserve(unknown.size());
        for (const QString& uid : unknown) lookups.push_back(lookUpPhone(l, uid));
        for (QCoro::Task<>& t : lookups) co_await t;
        if (!l->alive) break;

        QList<FsStatus> kept;
        for (const FsStatus& s : statuses) {
            if (l->me && s.authorId == *l->me) {
                kept.append(s);
                continue;
            }
            const std::optional<QString> phone = l->phones->value(s.authorId);
            if (!phone || phone->isEmpty() || !l->sources->nameFor(*phone)) continue;
            if (admits(s, l->me)) kept.append(s);
        }
        l->onData(kept);
        if (!l->alive || !l->waiting) break;
        statuses = std::move(*l->waiting);
        l->waiting.reset();
    }
    l->busy = false;
}

QCoro::Task<> removeObject(backend::Storage* storage, QString objectPath) {
    co_await storage->deleteObject(objectPath);
}

// The sources the environment provides (tests), else the program's own.
StatusSources& sourcesOrDefault() {
    base::Environment& env = base::Environment::current();
    if (StatusSources* provided = env.find<StatusSources>()) return *provided;
    auto made = std::make_shared<DefaultStatusSources>();
    env.provide<StatusSources>(std::static_pointer_cast<StatusSources>(made));
    return *made;
}

}  // namespace

StatusesRepo::StatusesRepo()
    : backend_(backend::Backend::instance()),
      paths_(backend_.firestore()),
      sources_(sourcesOrDefault()) {}

StatusesRepo& StatusesRepo::instance() {
    return base::Environment::current().get<StatusesRepo>();
}

FsStatus StatusesRepo::draft(const QString& author, const QString& id) const {
    const StatusAudience audience = sources_.audience();
    FsStatus s;
    s.id = id;
    s.authorId = author;
    s.createdAt = base::Clock::instance().now();
    s.expiresAt = s.createdAt + kLifetime;
    s.audienceMode = audience.mode.isEmpty() ? QStringLiteral("contacts") : audience.mode;
    s.audienceExcept = audience.except;
    s.audienceOnly = audience.only;
    return s;
}

QCoro::Task<FsStatus> StatusesRepo::postText(quint32 bgColor, QString body) {
    const QString me = requireUid(backend_);
    FsStatus s = draft(me, base::uuidV4());
    s.type = FsStatusType::Text;
    s.body = body;
    s.bgColor = bgColor;
    const backend::Fields data = s.toMap();
    co_await paths_.status(s.id).set(data);
    co_return s;
}

QCoro::Task<FsStatus> StatusesRepo::postImage(QByteArray imageBytes,
                                              std::optional<QString> caption) {
    const QString me = requireUid(backend_);
    // Whatever was picked is stored as what its label says, without the camera's metadata.
    const std::optional<QByteArray> jpegBytes =
        platform::PickedImage::toJpeg(imageBytes, kImageMaxSide, kImageQuality);
    if (!jpegBytes) throw base::ArgumentError(QStringLiteral("The picked file is not an image"));
    const QString id = base::uuidV4();
    const base::DateTime createdAt = base::Clock::instance().now();
    const QString objectPath = QStringLiteral("status_media/%1/%2.jpg").arg(me, id);
    backend::UploadMetadata metadata;
    metadata.contentType = QStringLiteral("image/jpeg");
    metadata.customMetadata.insert(QStringLiteral("uploaderUid"), me);
    metadata.customMetadata.insert(QStringLiteral("statusId"), id);
    backend::Storage& storage = backend_.storage();
    std::shared_ptr<backend::UploadTask> upload = storage.putData(objectPath, *jpegBytes, metadata);
    co_await upload->result();
    const QString url = co_await storage.downloadUrl(objectPath);

    FsStatus s = draft(me, id);
    s.createdAt =
        createdAt;  // the story's 24 h run from when it was posted, not from the end of the upload
    s.expiresAt = createdAt + kLifetime;
    s.type = FsStatusType::Image;
    s.mediaUrl = url;
    s.caption = std::move(caption);
    const backend::Fields data = s.toMap();
    try {
        co_await paths_.status(s.id).set(data);
    } catch (...) {
        // No story points at the picture: it goes too, as far as that works.
        base::runDetached(removeObject(&storage, objectPath),
                          QStringLiteral("[status] remove orphan picture "));
        throw;
    }
    co_return s;
}

QCoro::Task<> StatusesRepo::markViewed(QString statusId) {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return;
    const backend::Fields update{{QStringLiteral("viewedBy"), backend::Value::arrayUnion({*me})}};
    co_await paths_.status(statusId).update(update);
}

bool StatusesRepo::isStoryMediaUrl(const QString& url) const {
    return backend_.storage().isStorageUrl(url);
}

base::Stream<QList<FsStatus>> StatusesRepo::watchAllActive() {
    using Out = base::Stream<QList<FsStatus>>;
    backend::Backend* backend = &backend_;
    StatusSources* sources = &sources_;
    std::shared_ptr<PhoneCache> phones = phones_;
    return Out([backend, sources, phones, paths = paths_](
                   Out::DataFn onData, Out::ErrorFn onError) -> base::Subscription {
        auto l = std::make_shared<ActiveListening>();
        l->phones = phones;
        l->sources = sources;
        l->me = currentUid(*backend);
        l->onData = std::move(onData);
        const base::DateTime cutoff = base::Clock::instance().now();
        const backend::Query query = paths.statuses()
                                         .whereGreaterThan(QStringLiteral("expiresAt"), cutoff)
                                         .orderBy(QStringLiteral("expiresAt"), true)
                                         .limit(kActiveLimit);
        auto inner = std::make_shared<base::Subscription>(query.listen(
            [l, onError](const backend::QuerySnapshot& snap) {
                QList<FsStatus> statuses;
                try {
                    statuses = record_list::decodeEach(snap.docs(), FsStatus::fromDoc);
                } catch (...) {
                    onError(std::current_exception());
                    return;
                }
                if (l->busy) {
                    l->waiting = std::move(statuses);
                    return;
                }
                base::runDetached(filterAndEmit(l, std::move(statuses)),
                                  QStringLiteral("[status] "));
            },
            onError));
        return base::Subscription([l, inner] {
            l->alive = false;
            inner->cancel();
        });
    });
}
