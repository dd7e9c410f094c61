#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

#include "core/sharing/incoming_share_file.h"
#include "features/chat/chat_target_entry.h"
#include "features/chat/chat_target_selection.h"

class ChatServices;
class ChatTargetsFeed;
class StatusesRepo;

// The share target without widgets: the shared files, the chats to send them to, the
// selection, and the sending (uploads queued through the background uploader, which go on
// after the screen has closed) or the posting of the first image to my status.
class ShareTargetState final : public QObject {
    Q_OBJECT
public:
    // A status picture is read whole; anything larger is refused.
    static constexpr qint64 kMaxStatusImageBytes = 25 * 1024 * 1024;
    static constexpr int kStatusJpegQuality = 85;

    explicit ShareTargetState(QList<IncomingShareFile> files, QObject* parent = nullptr);
    ~ShareTargetState() override;

    void start();

    [[nodiscard]] const QList<IncomingShareFile>& files() const { return files_; }
    [[nodiscard]] ChatTargetsFeed& feed() const { return *feed_; }
    [[nodiscard]] const QSet<QString>& selected() const { return selection_.ids(); }
    [[nodiscard]] bool isSelectionMode() const { return !selection_.isEmpty(); }
    [[nodiscard]] bool isSending() const { return sending_; }
    [[nodiscard]] bool allImages() const;

    void tap(const ChatTargetEntry& entry);
    void longPress(const ChatTargetEntry& entry);
    QCoro::Task<> sendToSelected();
    // Every usable file into every chat, one upload start after the other.
    QCoro::Task<> sendTo(QList<ChatTargetEntry> entries);
    QCoro::Task<> postToStatus();

    // The picture decoded and encoded again as JPEG (which drops its metadata, location
    // included); ArgumentError when it does not decode as an image.
    [[nodiscard]] static QByteArray reencodeAsJpeg(const QByteArray& bytes);

signals:
    void changed();
    void done(const std::optional<ChatTargetEntry>& openChat, const QString& report);
    // A snack-bar text and how long it stays (0: the default length).
    void failed(const QString& text, int durationMs);

private:
    QList<IncomingShareFile> files_;
    ChatServices& services_;
    StatusesRepo& statuses_;
    ChatTargetsFeed* feed_;
    ChatTargetSelection selection_;
    bool sending_ = false;
};
