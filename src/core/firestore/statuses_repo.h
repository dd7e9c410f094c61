#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_status.h"

namespace backend {
class Backend;
}

// Who may see a story, as the status privacy setting holds it when the story is posted.
struct StatusAudience final {
    QString mode = QStringLiteral("contacts");  // "contacts", "contacts_except", "only_share_with"
    QStringList except;
    QStringList only;
};

// What the statuses repository reads from the rest of core: the status privacy preference,
// an author's profile phone number and the phone book. Without one in the environment the
// repository uses DefaultStatusSources (AppPrefs, UsersRepo.fetchById, ContactBook.nameFor);
// tests provide fakes.
class StatusSources {
public:
    virtual ~StatusSources() = default;
    [[nodiscard]] virtual StatusAudience audience() const = 0;
    // The author's phone number in E.164 form; none without a profile or a number. A failure
    // of the profile read is thrown.
    virtual QCoro::Task<std::optional<QString>> phoneOf(QString uid) = 0;
    // The phone-book name of a number; none when the number is unknown.
    [[nodiscard]] virtual std::optional<QString> nameFor(const QString& phone) const = 0;
};

// Posts status stories, marks them viewed and streams the ones the signed-in member may see.
// Keeps, for the life of the process, each seen author's phone number (or none).
class StatusesRepo final {
public:
    StatusesRepo();
    [[nodiscard]] static StatusesRepo& instance();

    QCoro::Task<FsStatus> postText(quint32 bgColor, QString body);
    // Any image format: stored as a JPEG of at most 1600 px. ArgumentError for bytes that are
    // no image.
    QCoro::Task<FsStatus> postImage(QByteArray imageBytes,
                                    std::optional<QString> caption = std::nullopt);
    // Does nothing when nobody is signed in.
    QCoro::Task<> markViewed(QString statusId);
    // Unexpired at the moment the stream starts, latest expiry first, at most 200 considered:
    // my own, and those of phone-book contacts whose audience lets me in.
    [[nodiscard]] base::Stream<QList<FsStatus>> watchAllActive();
    // A story's "mediaUrl" comes from another member's document: only our storage's URLs load.
    [[nodiscard]] bool isStoryMediaUrl(const QString& url) const;

    using PhoneCache = QHash<QString, std::optional<QString>>;

private:
    [[nodiscard]] FsStatus draft(const QString& author, const QString& id) const;

    backend::Backend& backend_;
    const FirestorePaths paths_;
    StatusSources& sources_;
    std::shared_ptr<PhoneCache> phones_ = std::make_shared<PhoneCache>();
};
