#include "features/share/share_target_state.h"

#include <QFile>
#include <QPointer>
#include <limits>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/statuses_repo.h"
#include "features/chat/chat_services.h"
#include "features/chat/chat_targets_feed.h"
#include "features/share/share_plan.h"
#include "platform/picked_image.h"

namespace {

constexpr int kReadFailureMs = 8000;

QByteArray readImageFile(const QString& path, qint64 maxBytes) {
    if (const std::optional<QString> reason = share_plan::unusableReason(path))
        throw base::StateError(*reason);
    QFile file(path);
    if (file.size() > maxBytes)
        throw base::StateError(QStringLiteral("The picture is too large for a status"));
    if (!file.open(QIODevice::ReadOnly))
        throw base::StateError(QStringLiteral("Couldn't read ") + path);
    return file.read(maxBytes + 1);
}

}  // namespace

ShareTargetState::ShareTargetState(QList<IncomingShareFile> files, QObject* parent)
    : QObject(parent),
      files_(std::move(files)),
      services_(ChatServices::instance()),
      statuses_(StatusesRepo::instance()),
      feed_(new ChatTargetsFeed(QStringLiteral("[share]"), this)) {
    connect(feed_, &ChatTargetsFeed::changed, this, &ShareTargetState::changed);
}

ShareTargetState::~ShareTargetState() = default;

void ShareTargetState::start() {
    feed_->start();
}

bool ShareTargetState::allImages() const {
    return share_plan::allImages(files_);
}

void ShareTargetState::tap(const ChatTargetEntry& entry) {
    if (!isSelectionMode()) {
        base::runDetached(sendTo({entry}), QStringLiteral("[share] send "));
        return;
    }
    selection_.toggle(entry);
    emit changed();
}

void ShareTargetState::longPress(const ChatTargetEntry& entry) {
    if (selection_.add(entry)) emit changed();
}

QCoro::Task<> ShareTargetState::sendToSelected() {
    if (sending_ || selection_.isEmpty()) co_return;
    QPointer<ShareTargetState> self(this);
    QList<ChatTargetEntry> chosen;
    try {
        const QList<ChatTargetEntry> all = co_await feed_->freshEntries();
        if (!self) co_return;
        chosen = selection_.among(all);
    } catch (const std::exception& e) {
        if (self) emit failed(failureText(FailedAction::Share, e), 0);
        co_return;
    }
    co_await sendTo(std::move(chosen));
}

QCoro::Task<> ShareTargetState::sendTo(QList<ChatTargetEntry> entries) {
    if (sending_) co_return;
    QPointer<ShareTargetState> self(this);
    sending_ = true;
    emit changed();
    QList<IncomingShareFile> usable;
    QStringList failures;
    for (const IncomingShareFile& f : files_) {
        if (const std::optional<QString> reason = share_plan::unusableReason(f.path)) {
            base::log(QStringLiteral("[share] couldn't use ") + f.path + QStringLiteral(": ") +
                      *reason);
            failures.append(f.name + QStringLiteral(": ") + *reason);
        } else {
            usable.append(f);
        }
    }
    if (usable.isEmpty()) {
        sending_ = false;
        emit changed();
        emit failed(QStringLiteral("Couldn't read the shared file. ") +
                        (failures.isEmpty() ? QStringLiteral("Unknown") : failures.first()),
                    kReadFailureMs);
        co_return;
    }
    ChatServices& services = services_;
    try {
        for (const ChatTargetEntry& entry : entries) {
            for (const IncomingShareFile& f : usable) {
                co_await services.startUploadFromFile(entry.chat.id, f.path, f.name,
                                                      share_plan::storedMimeType(f.mimeType),
                                                      share_plan::messageType(f.mimeType));
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        sending_ = false;
        emit changed();
        emit failed(failureText(FailedAction::Share, e), 0);
        co_return;
    }
    if (!self) co_return;
    if (entries.size() == 1) {
        emit done(entries.first(), QString());
    } else {
        emit done(std::nullopt, share_plan::sharingText(int(usable.size()), int(entries.size())));
    }
}

QByteArray ShareTargetState::reencodeAsJpeg(const QByteArray& bytes) {
    // Upright and with none of the file's metadata, as every photo that leaves the program.
    std::optional<QByteArray> jpeg =
        platform::PickedImage::toJpeg(bytes, std::numeric_limits<int>::max(), kStatusJpegQuality);
    if (!jpeg) throw base::ArgumentError(QStringLiteral("The shared file is not a picture"));
    return std::move(*jpeg);
}

QCoro::Task<> ShareTargetState::postToStatus() {
    if (sending_ || files_.isEmpty()) co_return;
    QPointer<ShareTargetState> self(this);
    sending_ = true;
    emit changed();
    const int count = int(files_.size());
    try {
        const QByteArray jpeg =
            reencodeAsJpeg(readImageFile(files_.first().path, kMaxStatusImageBytes));
        co_await statuses_.postImage(jpeg);
    } catch (const std::exception& e) {
        if (!self) co_return;
        sending_ = false;
        emit changed();
        emit failed(QStringLiteral("Couldn't post to status: ") + failureWords(e), 0);
        co_return;
    }
    if (self) emit done(std::nullopt, share_plan::postedText(count));
}
