/*
 * Sends shared files to the picked chats, or posts the first of them as a status picture. Chat
 * sending drops unusable files, then starts one upload per remaining file and chat, in turn.
 * Status posting reads the file under a size cap, encodes it again as JPEG and hands the bytes to
 * the repository. When no file is usable or a status post fails, endSending() runs before failed()
 * is emitted, so a slot on that signal finds the sending already ended.
 */
#include "features/share/share_target_state.h"

#include <QFile>
#include <QPointer>
#include <limits>

#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/statuses_repo.h"
#include "features/chat/chat_services.h"
#include "features/share/share_plan.h"
#include "platform/picked_image.h"

namespace {

constexpr int kReadFailureMs = 8000;

// Each refusal is a StateError, which postToStatus() catches and turns into its failure message. A
// file of exactly 26,214,400 bytes passes the size check; one byte more is refused before the file
// is opened.
QByteArray readImageFile(const QString& path, qint64 maxBytes) {
    if (const std::optional<QString> reason = share_plan::unusableReason(path))
        throw base::StateError(*reason);
    QFile file(path);
    if (file.size() > maxBytes)
        throw base::StateError(QStringLiteral("The picture is too large for a status"));
    if (!file.open(QIODevice::ReadOnly))
        throw base::StateError(QStringLiteral("Couldn't read ") + path);
    // Bounds the read even if the file grows after its size was taken.
    return file.read(maxBytes + 1);
}

}  // namespace

ShareTargetState::ShareTargetState(QList<IncomingShareFile> files, QObject* parent)
    : ChatTargetPickState(QStringLiteral("[share]"), QStringLiteral("[share] send "), false,
                          parent),
      files_(std::move(files)),
      services_(ChatServices::instance()),
      statuses_(StatusesRepo::instance()) {}

ShareTargetState::~ShareTargetState() = default;

bool ShareTargetState::allImages() const {
    return share_plan::allImages(files_);
}

void ShareTargetState::sendFailed(const std::exception& failure) {
    emit failed(failureText(FailedAction::Share, failure), 0);
}

// An empty optional means that nothing was started and failed() has been emitted; an empty string
// stands for a single chat, and several chats give a summary text. Two usable files and three
// chats make six upload starts and a text built from 2 and 3.
QCoro::Task<std::optional<QString>> ShareTargetState::deliver(QList<ChatTargetEntry> entries) {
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
        endSending();
        emit failed(QStringLiteral("Couldn't read the shared file. ") +
                        (failures.isEmpty() ? QStringLiteral("Unknown") : failures.first()),
                    kReadFailureMs);
        co_return std::nullopt;
    }
    // Past this point the loops use only the coroutine's own locals, not members, across each
    // suspension. An exception from one start leaves both loops, so the later uploads are not
    // started.
    ChatServices& services = services_;
    for (const ChatTargetEntry& entry : entries) {
        for (const IncomingShareFile& f : usable) {
            co_await services.startUploadFromFile(entry.chat.id, f.path, f.name,
                                                  share_plan::storedMimeType(f.mimeType),
                                                  share_plan::messageType(f.mimeType));
        }
    }
    if (entries.size() == 1) co_return QString();
    co_return share_plan::sharingText(int(usable.size()), int(entries.size()));
}

QByteArray ShareTargetState::reencodeAsJpeg(const QByteArray& bytes) {
    // Upright and with none of the file's metadata, as every photo that leaves the program.
    std::optional<QByteArray> jpeg =
        platform::PickedImage::toJpeg(bytes, std::numeric_limits<int>::max(), kStatusJpegQuality);
    if (!jpeg) throw base::ArgumentError(QStringLiteral("The shared file is not a picture"));
    return std::move(*jpeg);
}

QCoro::Task<> ShareTargetState::postToStatus() {
    if (files_.isEmpty() || !beginSending()) co_return;
    // The object can be destroyed while the post is awaited, so both the failure and the success
    // path test this pointer before touching it.
    QPointer<ShareTargetState> self(this);
    const int count = int(files_.size());
    try {
        const QByteArray jpeg =
            reencodeAsJpeg(readImageFile(files_.first().path, kMaxStatusImageBytes));
        co_await statuses_.postImage(jpeg);
    } catch (const std::exception& e) {
        if (!self) co_return;
        endSending();
        emit failed(QStringLiteral("Couldn't post to status: ") + failureWords(e), 0);
        co_return;
    }
    if (self) emit done(std::nullopt, share_plan::postedText(count));
}
