#include "core/meetings/presentation_repo.h"

#include "backend/backend.h"
#include "backend/functions.h"
#include "backend/storage.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/fs_meeting.h"

std::optional<FsPresentation> FsPresentation::fromMap(const backend::Fields& map) {
    const QString url = map.value(QStringLiteral("fileUrl")).toString();
    if (url.isEmpty()) return std::nullopt;
    FsPresentation p;
    p.fileUrl = url;
    const QString name = map.value(QStringLiteral("fileName")).toString();
    if (!name.isEmpty()) p.fileName = name;
    p.presenterId = map.value(QStringLiteral("presenterId")).toString();
    const auto page = map.value(QStringLiteral("page")).asNumber();
    // A shared document may hold anything here: only a whole page from 1 on counts.
    if (page && *page >= 1 && *page < 1e6) p.page = int(*page);
    return p;
}

std::optional<FsPresentation> FsPresentation::of(const FsMeeting& meeting) {
    if (!meeting.presentation) return std::nullopt;
    return fromMap(*meeting.presentation);
}

PresentationRepo::PresentationRepo() : backend_(backend::Backend::instance()) {}

PresentationRepo& PresentationRepo::instance() {
    return base::Environment::current().get<PresentationRepo>();
}

QCoro::Task<QString> PresentationRepo::uploadDeck(QString storagePath, QString meetingId,
                                                  QString originalName, QString contentType,
                                                  QByteArray bytes) {
    const std::optional<QString> uid = currentUid(backend_);
    if (!uid) throw base::StateError(QStringLiteral("Not signed in"));
    backend::UploadMetadata metadata;
    metadata.contentType = contentType;
    metadata.customMetadata.insert(QStringLiteral("uploaderUid"), *uid);
    metadata.customMetadata.insert(QStringLiteral("meetingId"), meetingId);
    metadata.customMetadata.insert(QStringLiteral("originalName"), originalName);
    const std::shared_ptr<backend::UploadTask> upload =
        backend_.storage().putData(storagePath, std::move(bytes), metadata);
    const QString stored = co_await upload->result();
    co_return co_await backend_.storage().downloadUrl(stored);
}

QCoro::Task<QString> PresentationRepo::convertToPdf(QString storagePath, QString meetingId) {
    backend::Fields request;
    request.insert(QStringLiteral("storagePath"), storagePath);
    request.insert(QStringLiteral("meetingId"), meetingId);
    const backend::Fields answer =
        co_await backend_.functions().call(QStringLiteral("convertStoragePathToPdf"), request);
    const QString url = answer.value(QStringLiteral("previewUrl")).toString();
    if (url.isEmpty()) throw base::Error(QStringLiteral("Conversion returned no preview URL."));
    co_return url;
}

QCoro::Task<QByteArray> PresentationRepo::download(QString fileUrl, qint64 maxBytes) {
    const std::optional<QString> path = backend_.storage().objectPathFromUrl(fileUrl);
    if (!path) throw base::Error(QStringLiteral("The slides are not in Zelqo's storage."));
    co_return co_await backend_.storage().getData(*path, maxBytes);
}
