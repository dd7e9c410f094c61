#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/timer.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_message.h"
#include "features/chat/chat_route_args.h"

class ChatDraft;
class ChatHeader;
class ChatSearchBar;
class SelectionBar;
class SenderFilterStrip;
class ChatScreenState;
class Composer;
class ComposerNotice;
class MentionSuggestions;
class MessageArea;
class MessageListView;
class ReplyBar;
class TypingLine;
class UnknownContactBanner;
class VoiceNotePlayback;
class VoiceNoteRecorderButton;
struct FsUser;

namespace platform {
class DropTarget;
struct DroppedFile;
}  // namespace platform

// The open conversation, full page at "/chat" or in the home screen's pane: the header,
// the banner for a peer who is not in the phone book, the live message list on the
// wallpaper, the typing strip, the reply bar, the mention suggestions and the composer.
// Files dropped anywhere on it are sent. Its state object holds everything live; this
// view only shows it and turns clicks into the state's actions.
class ChatScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr base::Millis kScrollAfterSend{80};

    explicit ChatScreen(ChatRouteArgs args, QWidget* parent = nullptr);
    ~ChatScreen() override;

    [[nodiscard]] ChatScreenState& state() const { return *state_; }
    [[nodiscard]] ChatHeader* header() const { return header_; }
    [[nodiscard]] ChatSearchBar* searchBar() const { return searchBar_; }
    [[nodiscard]] SelectionBar* selectionBar() const { return selectionBar_; }
    [[nodiscard]] SenderFilterStrip* senderStrip() const { return senderStrip_; }
    [[nodiscard]] UnknownContactBanner* banner() const { return banner_; }
    [[nodiscard]] MessageArea* messageArea() const { return area_; }
    [[nodiscard]] MessageListView* list() const;
    [[nodiscard]] TypingLine* typingLine() const { return typing_; }
    [[nodiscard]] ReplyBar* replyBar() const { return replyBar_; }
    [[nodiscard]] MentionSuggestions* mentions() const { return mentions_; }
    [[nodiscard]] Composer* composer() const { return composer_; }
    // In place of the composer where I cannot write (a blocked peer, a group that removed me).
    [[nodiscard]] ComposerNotice* composerNotice() const { return composerNotice_; }
    [[nodiscard]] VoiceNotePlayback& voiceNotes() const { return *voiceNotes_; }
    [[nodiscard]] VoiceNoteRecorderButton* recorder() const { return recorder_; }

    // The composer's send: the trimmed text with the reply target.
    void send();
    void insertMention(const FsUser& user);
    void showAttachmentSheet();
    void handleDroppedFiles(const QList<platform::DroppedFile>& files);
    // Records from the voice-note control arrive here.
    void sendVoiceNote(const QString& filePath, const QString& mimeType, int durationSeconds);
    QCoro::Task<> chooseWallpaper();

    // The header's, the selection bar's and the message menu's actions
    // (chat_screen_menus.cpp).
    QCoro::Task<> startCall(CallType type);
    QCoro::Task<> muteNotifications();
    QCoro::Task<> openHeaderInfo();
    QCoro::Task<> confirmDeleteSelected();
    QCoro::Task<> openMessageMenu(QString messageId);
    void onLongPress(const QString& messageId);
    void forwardSelected();
    void replyToSelected();
    void openMembers();
    void openAddMembers();

    // The message area's colour: the stored wallpaper, else the theme's default.
    [[nodiscard]] QColor messageAreaColour() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The arrow keys, Enter and Tab in the text field choose a mention while the list shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireActions();
    // Tells the state whether the conversation is on screen: shown, in a window that is
    // neither hidden nor minimised.
    void syncOnScreen();
    void syncBars();
    void onSearchChanged();
    void forward(const QList<FsMessage>& messages);
    void onListChanged();
    void onChatChanged();
    void onReplyToChanged();
    void onMentionChanged();
    void onSendFailed(const QString& error, const QString& text);
    void showNotice(const QString& text);
    void applyWallpaper();
    void onLinkActivated(const QString& url);
    void openMeeting(const QString& meetingId);
    void openAttachmentOf(const QString& messageId);
    void openMedia();
    void onReplySwipe(const QString& messageId);
    void openEmojiSheet();
    QCoro::Task<> runEmojiSheet();
    QCoro::Task<> runAttachmentSheet();
    QCoro::Task<> confirmBlock();
    QCoro::Task<> unblock();
    void showComposerLock();
    // A page of its own leaves the stack; inside another page (the home pane) it closes,
    // and that page puts its placeholder back.
    void closeWhereItStands();
    QCoro::Task<> openLink(QString url);
    // The composer's limit and the draft (chat_screen_composer.cpp).
    void wireComposer();
    // Voice notes and locations (chat_screen_voice.cpp).
    void wireVoiceNotesAndLocations();
    void toggleVoiceNote(const QString& messageId);
    void openLocation(const QString& messageId);

    ChatScreenState* state_;
    ChatHeader* header_;
    ChatSearchBar* searchBar_;
    SelectionBar* selectionBar_;
    SenderFilterStrip* senderStrip_;
    UnknownContactBanner* banner_;
    MessageArea* area_;
    TypingLine* typing_;
    ReplyBar* replyBar_;
    MentionSuggestions* mentions_;
    Composer* composer_;
    ComposerNotice* composerNotice_;
    platform::DropTarget* drops_;
    base::Timer scrollTimer_;
    VoiceNotePlayback* voiceNotes_ = nullptr;
    VoiceNoteRecorderButton* recorder_ = nullptr;
    ChatDraft* draft_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};
