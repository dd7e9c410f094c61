#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <memory>

#include "base/subscription.h"
#include "features/chat/voice_note/voice_note_view.h"

struct FsMessage;
namespace backend {
class Storage;
}
namespace platform {
class AudioPlayer;
class AudioService;
struct PlayerState;
}  // namespace platform

// The voice notes of one open conversation and their players. A note gets a player when it
// is first played and loses it when its bubble leaves the view or the chat closes, so that
// a chat of many notes opens no media pipeline at all. One note plays at a time: starting
// one pauses the others. Only notes stored in this program's storage are played; one that
// fails to load is said to be unplayable and stays disabled.
class VoiceNotePlayback final : public QObject {
    Q_OBJECT
public:
    explicit VoiceNotePlayback(QObject* parent = nullptr);
    ~VoiceNotePlayback() override;

    [[nodiscard]] VoiceNoteView view(const FsMessage& message) const;
    // Whether a note at this address may be loaded.
    [[nodiscard]] bool accepts(const QString& url) const;

    // Play or pause; the first play loads the note.
    void toggle(const FsMessage& message);
    // Seeks a loaded note to `fraction` (0 to 1) of its length, in whole milliseconds.
    void seek(const QString& messageId, double fraction);
    // Releases the players of every note not among `shown`.
    void keepOnly(const QSet<QString>& shown);
    void releaseAll();

    [[nodiscard]] int playerCount() const { return int(sessions_.size()); }
    [[nodiscard]] QString playingId() const;

    // What the conversation tells when a note cannot be played.
    static QString unplayableText();

signals:
    void changed(const QString& messageId);
    // Loading the note failed: it stays disabled, and the member is told once.
    void unplayable(const QString& messageId);

private:
    struct Session;

    QCoro::Task<> load(QString messageId, QString url);
    void follow(const QString& messageId, Session& session);
    void onState(const QString& messageId, const platform::PlayerState& state);
    void play(const QString& messageId, Session& session);
    [[nodiscard]] Session* find(const QString& messageId) const;

    backend::Storage& storage_;
    platform::AudioService& audio_;
    std::map<QString, std::unique_ptr<Session>> sessions_;
    // Notes whose loading failed stay disabled for the rest of the visit.
    QSet<QString> failed_;
};
