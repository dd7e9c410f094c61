#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <optional>

#include "core/sharing/incoming_share_file.h"
#include "features/chat/chat_target_pick_state.h"

class ChatServices;
class StatusesRepo;

// The share target without widgets: the shared files, the chats to send them to, the
// selection, and the sending (uploads queued through the background uploader, which go on
// after the screen has closed) or the posting of the first image to my status.
class ShareTargetState final : public ChatTargetPickState {
    Q_OBJECT
public:
    // A status picture is read whole; anything larger is refused.
    static constexpr qint64 kMaxStatusImageBytes = 25 * 1024 * 1024;
    static constexpr int kStatusJpegQuality = 85;

    explicit ShareTargetState(QList<IncomingShareFile> files, QObject* parent = nullptr);
    ~ShareTargetState() override;

    [[nodiscard]] const QList<IncomingShareFile>& files() const { return files_; }
    [[nodiscard]] bool allImages() const;

    QCoro::Task<> postToStatus();

    // The picture decoded and encoded again as JPEG (which drops its metadata, location
    // included); ArgumentError when it does not decode as an image.
    [[nodiscard]] static QByteArray reencodeAsJpeg(const QByteArray& bytes);

signals:
    // A snack-bar text and how long it stays (0: the default length).
    void failed(const QString& text, int durationMs);

protected:
    // Every usable file into every chat, one upload start after the other.
    QCoro::Task<std::optional<QString>> deliver(QList<ChatTargetEntry> entries) override;
    void sendFailed(const std::exception& failure) override;

private:
    QList<IncomingShareFile> files_;
    ChatServices& services_;
    StatusesRepo& statuses_;
};
