/*
 * Sends text, files and voice notes to the conversation, and adds, blocks or unblocks its peer.
 * The pickers and the drop handler settle a file's name, MIME type and message type, then hand it
 * to uploadFileAndSend() or uploadBytesAndSend(), where a failure becomes a notice. Voice notes
 * start their own upload, because the recording is a temporary file that has to be dealt with on
 * failure. Sending sets sentThisVisit_ before the wait, so it is set even when the send then
 * fails. The peer actions catch nothing and leave exceptions to the caller.
 */
#include <QFile>
#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/contacts/contact_book.h"
#include "core/contacts/save_to_phone_contacts.h"
#include "core/errors/failure_text.h"
#include "core/firestore/blocks_repo.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/chat_services.h"
#include "platform/drop_target.h"
#include "platform/file_chooser.h"

// Sends, uploads, drops and the actions on a peer who is not in the phone book.

namespace {

// A given name wins over the path, so passing an already settled name through here a second time
// does not change it.
QString nameOf(const QString& path, const QString& given) {
    return given.isEmpty() ? platform::DropTarget::fileNameOf(path) : given;
}

}  // namespace

QCoro::Task<> ChatScreenState::send(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return;
    // Kept for the send and for a failure. It is put back only if no other reply target was picked
    // during the wait, so a newer choice is not overwritten.
    const std::optional<FsMessage> reply = replyTo_;
    if (replyTo_) setReplyTo(std::nullopt);
    sentThisVisit_ = true;
    // Emitted before the wait, so the next message can be typed while this one is on its way. The
    // saved draft is cleared by the same signal.
    emit composerCleared();
    QPointer<ChatScreenState> self(this);
    try {
        co_await chats_.sendText(args_.chatId, trimmed, reply);
    } catch (const std::exception& e) {
        if (!self || !alive()) co_return;
        // The typed text and its reply target come back, so that nothing typed is lost.
        if (reply && !replyTo_) setReplyTo(reply);
        // Hands back the text as it was typed, not the trimmed one: "  hi " is sent as "hi" but
        // returns with its spaces.
        emit sendFailed(failureText(FailedAction::Send, e), text);
        co_return;
    }
    if (!self || !alive()) co_return;
    emit textSent();
}

QCoro::Task<> ChatScreenState::uploadBytesAndSend(QByteArray bytes, QString name, QString mimeType,
                                                  FsMsgType type) {
    sentThisVisit_ = true;
    QPointer<ChatScreenState> self(this);
    try {
        // Bytes and names are the coroutine's own copies, so they last through the wait even if
        // the caller has finished.
        co_await services_.startUploadFromBytes(bytes, args_.chatId, name, mimeType, type);
    } catch (const std::exception& e) {
        if (self && alive()) emit notice(failureText(FailedAction::SendFile, e));
    }
}

QCoro::Task<> ChatScreenState::uploadFileAndSend(QString path, QString name, QString mimeType,
                                                 FsMsgType type) {
    sentThisVisit_ = true;
    QPointer<ChatScreenState> self(this);
    try {
        co_await services_.startUploadFromFile(args_.chatId, path, nameOf(path, name), mimeType,
                                               type);
    } catch (const std::exception& e) {
        if (self && alive()) emit notice(failureText(FailedAction::SendFile, e));
    }
}

QCoro::Task<> ChatScreenState::handleDroppedFiles(QList<platform::DroppedFile> files) {
    // Where I may not post, a drop says why instead of starting uploads the backend refuses.
    if (refusal_) {
        if (!files.isEmpty()) emit notice(*refusal_);
        co_return;
    }
    QPointer<ChatScreenState> self(this);
    // One after another: the next file waits until the current call has returned. A failed upload
    // is reported inside uploadFileAndSend(), so the files after it still get their turn.
    for (const platform::DroppedFile& file : files) {
        if (!self) co_return;
        // The name keeps its letter case; only the type is decided from the lower case.
        const QString name = nameOf(file.path, file.name);
        const AttachmentKind kind = ComposerRules::droppedFileKind(name);
        co_await uploadFileAndSend(file.path, name, kind.mimeType, kind.type);
    }
}

QCoro::Task<> ChatScreenState::pickFromGallery() {
    // The original as it is on disk: the upload makes the one copy that goes out, as it does
    // for dropped and shared photos.
    QPointer<ChatScreenState> self(this);
    const std::optional<platform::PickedFile> picked = co_await files_.pickImage();
    // Ends without a notice when nothing was picked.
    if (!self || !alive() || !picked) co_return;
    co_await uploadFileAndSend(picked->path, picked->name, QStringLiteral("image/jpeg"),
                               FsMsgType::Image);
}

QCoro::Task<> ChatScreenState::pickVideo() {
    QPointer<ChatScreenState> self(this);
    const std::optional<platform::PickedFile> picked = co_await files_.pickVideo();
    if (!self || !alive() || !picked) co_return;
    // Passed on by its path, so the video is not read into memory here.
    co_await uploadFileAndSend(picked->path, picked->name, QStringLiteral("video/mp4"),
                               FsMsgType::Video);
}

QCoro::Task<> ChatScreenState::pickDocument() {
    QPointer<ChatScreenState> self(this);
    const std::optional<platform::PickedFile> picked =
        co_await files_.pickFile(ComposerRules::documentExtensions(), true);
    if (!self || !alive() || !picked) co_return;
    // Documents are sent from their bytes, so a pick that comes without them is reported rather
    // than sent by path.
    if (!picked->bytes) {
        emit notice(QStringLiteral("Couldn't read file bytes."));
        co_return;
    }
    // Settled before the MIME type, which is derived from its extension: with no given name and a
    // path ending in report.pdf, the type is looked up for the extension of that file name.
    const QString name = nameOf(picked->path, picked->name);
    co_await uploadBytesAndSend(*picked->bytes, name,
                                ComposerRules::mimeForExt(ComposerRules::extensionOf(name)),
                                FsMsgType::Doc);
}

QCoro::Task<> ChatScreenState::pickDicom() {
    QPointer<ChatScreenState> self(this);
    const std::optional<platform::PickedFile> picked =
        co_await files_.pickFile(ComposerRules::dicomExtensions(), true);
    if (!self || !alive() || !picked) co_return;
    if (!picked->bytes) {
        emit notice(QStringLiteral("Couldn't read file bytes."));
        co_return;
    }
    // The MIME type is fixed instead of looked up, since DICOM files often have no telling
    // extension.
    co_await uploadBytesAndSend(*picked->bytes, nameOf(picked->path, picked->name),
                                QStringLiteral("application/dicom"), FsMsgType::Dicom);
}

QCoro::Task<> ChatScreenState::sendVoiceNote(QString filePath, QString mimeType,
                                             int durationSeconds) {
    sentThisVisit_ = true;
    QPointer<ChatScreenState> self(this);
    try {
        // The visible name is built from the file's path and the length in seconds. Once the
        // upload has started, this method leaves the file alone.
        co_await services_.startUploadFromTemporaryFile(
            args_.chatId, filePath, ComposerRules::voiceNoteName(filePath, durationSeconds),
            mimeType, FsMsgType::Audio);
    } catch (const std::exception& e) {
        // Nothing holds the note for a retry, so it does not stay behind in the temporary folder.
        QFile::remove(filePath);
        // Tested after the removal, so the recording is deleted even when the conversation has
        // closed.
        if (self && alive()) emit notice(failureText(FailedAction::VoiceNote, e));
    }
}

void ChatScreenState::cancelUpload(const QString& messageId) {
    // Runs detached and gives no notice of its own; the same holds for retryUpload().
    base::runDetached(services_.cancelUpload(messageId), QStringLiteral("[chat] cancel upload "));
}

void ChatScreenState::retryUpload(const QString& messageId) {
    base::runDetached(services_.retryUpload(messageId), QStringLiteral("[chat] retry upload "));
}

QCoro::Task<> ChatScreenState::addPeerToContacts() {
    if (!peerUser_) co_return;
    // A copy, because peerUser_ may change while the phone's contact form is open.
    const FsUser peer = *peerUser_;
    QPointer<ChatScreenState> self(this);
    // Falls back to the number, so the new contact has a name to show when the profile has none.
    const QString name = peer.displayName.isEmpty() ? peer.phoneE164 : peer.displayName;
    const bool saved = co_await SaveToPhoneContacts::launch(name, peer.phoneE164, peer.username);
    // When nothing was saved, the phone book has not changed and there is nothing to read again.
    if (!saved || !self || !alive()) co_return;
    co_await contacts_.resyncFromOs();
}

QCoro::Task<> ChatScreenState::blockPeer() {
    if (!peerUser_) co_return;
    const QString peer = peerUser_->uid;
    QPointer<ChatScreenState> self(this);
    co_await chats_.blockUser(peer);
    // Shown at once, before the block list's own snapshot comes round.
    if (!self || !alive() || blockedUids_.contains(peer)) co_return;
    // Reached only when the id is not in the set yet. If the block list's snapshot came first, the
    // chat already counts as blocked and no second signal is sent.
    blockedUids_.insert(peer);
    emit chatChanged();
}

QCoro::Task<> ChatScreenState::unblockPeer() {
    // Needs only the id, not the loaded profile that blockPeer() asks for.
    if (peerUid_.isEmpty()) co_return;
    const QString peer = peerUid_;
    QPointer<ChatScreenState> self(this);
    co_await BlocksRepo::instance().unblock(peer);
    // remove() returns false when the snapshot has already taken the id out, which avoids a
    // needless chatChanged.
    if (!self || !alive() || !blockedUids_.remove(peer)) co_return;
    emit chatChanged();
}
