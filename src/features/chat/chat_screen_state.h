#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "base/date_time.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_group_member.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"
#include "features/chat/bubble_rules.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/composer_rules.h"
#include "features/chat/header_avatar_value.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_row.h"
#include "features/chat/message_search.h"

class ChatServices;
class ChatsRepo;
class ContactBook;
class UsersRepo;

namespace platform {
class FileChooser;
struct DroppedFile;
}  // namespace platform

// Everything an open conversation keeps live, without widgets: the newest messages and the
// rows built from them, the members' read marks and last-seen times, the chat's type and
// peer, group sender labels, my typing marker, mention candidates, the wallpaper and the
// reply target; and the sends, uploads and drops that the screen starts. Owned by the
// ChatScreen; dispose() (or its end) cancels every subscription and writes the closing
// marks, and work still running afterwards touches nothing.
class ChatScreenState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kTypingIdle{6000};
    static constexpr auto kTypingRenew = std::chrono::seconds(3);
    static constexpr int kPresenceLimit = 30;

    enum class ListPhase { Loading, Failed, Ready };

    explicit ChatScreenState(ChatRouteArgs args, QObject* parent = nullptr);
    ~ChatScreenState() override;

    // Starts the subscriptions and one-shot reads; none waits for another.
    void start();
    // Releases everything; a second call does nothing.
    void dispose();
    [[nodiscard]] bool isDisposed() const { return disposed_; }

    [[nodiscard]] const ChatRouteArgs& args() const { return args_; }
    [[nodiscard]] const QString& chatId() const { return args_.chatId; }
    [[nodiscard]] const QString& myUid() const { return myUid_; }

    // --- the live list
    [[nodiscard]] ListPhase listPhase() const { return phase_; }
    [[nodiscard]] const QString& listError() const { return listError_; }
    // The loaded messages, oldest first: the newest as delivered and the older pages loaded.
    [[nodiscard]] const QList<FsMessage>& messages() const { return messages_; }

    // --- older messages, a page at a time (chat_screen_history.cpp)
    static constexpr int kHistoryPage = 100;
    // Loads the page before the oldest message loaded; nothing while one is on its way or
    // once the first message is in.
    void loadOlder();
    [[nodiscard]] bool loadingOlder() const { return loadingOlder_; }
    [[nodiscard]] bool historyComplete() const { return historyComplete_; }
    // The older pages loaded, each kept live.
    [[nodiscard]] int historyPages() const { return int(pages_.size()); }
    // The rows the list shows, oldest first.
    [[nodiscard]] const QList<MessageRow>& rows() const { return rows_; }
    // The id the last read mark was asked for ("" for the one written at opening).
    [[nodiscard]] const std::optional<QString>& lastMarkedId() const { return lastMarkedId_; }
    // Read marks are written only while the conversation is on screen, in a shown window:
    // a chat left open under another page or in a hidden window reads nothing.
    void setOnScreen(bool onScreen);
    [[nodiscard]] bool onScreen() const { return onScreen_; }

    // --- the chat and its members
    [[nodiscard]] const std::optional<FsChatType>& chatType() const { return chatType_; }
    [[nodiscard]] bool isGroup() const { return chatType_ == FsChatType::Group; }
    [[nodiscard]] bool isSelf() const { return chatType_ == FsChatType::Self; }
    [[nodiscard]] const std::optional<bool>& isAdmin() const { return isAdmin_; }
    // A group deleted for everyone: nothing is left to show.
    [[nodiscard]] bool groupDeleted() const { return groupDeleted_; }
    [[nodiscard]] const MemberTimes& readMarks() const { return readMarks_; }
    [[nodiscard]] const MemberTimes& peerLastSeen() const { return peerLastSeen_; }
    // The first last-seen time of a chat that is not a group, and whether it is recent.
    [[nodiscard]] std::optional<base::DateTime> headerLastSeen() const;
    [[nodiscard]] bool isPeerOnlineNow() const;
    [[nodiscard]] const QHash<QString, QString>& senderNames() const { return senderNames_; }
    [[nodiscard]] const QHash<QString, FsUser>& senderUsers() const { return senderUsers_; }
    [[nodiscard]] const QSet<QString>& pendingSenders() const { return pendingSenders_; }
    [[nodiscard]] const QList<FsUser>& groupMembers() const { return groupMembers_; }
    [[nodiscard]] const std::optional<QString>& peerContactName() const { return peerContactName_; }
    [[nodiscard]] const std::optional<QString>& peerPhone() const { return peerPhone_; }
    [[nodiscard]] const std::optional<FsUser>& peerUser() const { return peerUser_; }
    // A direct chat with someone whose number is not in my phone book.
    [[nodiscard]] bool showsUnknownContactBanner() const;
    [[nodiscard]] QString headerTitle() const;

    // --- what the screen shows around the list
    [[nodiscard]] const std::optional<QColor>& wallpaper() const { return wallpaper_; }
    void setWallpaper(std::optional<QColor> colour);
    [[nodiscard]] const std::optional<FsMessage>& replyTo() const { return replyTo_; }
    void setReplyTo(std::optional<FsMessage> message);
    [[nodiscard]] bool sentThisVisit() const { return sentThisVisit_; }

    // --- the composer
    // Why I may not post here now, shown in place of the composer; none while I may.
    [[nodiscard]] std::optional<QString> composerRefusal() const;
    [[nodiscard]] int mentionStart() const { return mentionStart_; }
    [[nodiscard]] const QList<FsUser>& mentionCandidates() const { return mentionCandidates_; }
    [[nodiscard]] bool typingOn() const { return typingOn_; }
    // Every change of the composer's text or cursor: my typing marker and the mention.
    void onComposerChange(const QString& text, int selectionStart, int selectionEnd);
    // The composer's text with the chosen member put in place of the mention being typed;
    // none while no mention is typed.
    [[nodiscard]] std::optional<ComposerText> insertMention(const FsUser& user, const QString& text,
                                                            int selectionStart, int selectionEnd);

    // --- sending
    // Trims the text; blank text sends nothing. The reply target goes with it.
    QCoro::Task<> send(QString text);
    QCoro::Task<> uploadBytesAndSend(QByteArray bytes, QString name, QString mimeType,
                                     FsMsgType type);
    QCoro::Task<> uploadFileAndSend(QString path, QString name, QString mimeType, FsMsgType type);
    // One file after the other, in drop order, each upload started before the next.
    QCoro::Task<> handleDroppedFiles(QList<platform::DroppedFile> files);
    QCoro::Task<> pickFromGallery();
    QCoro::Task<> pickVideo();
    QCoro::Task<> pickDocument();
    QCoro::Task<> pickDicom();
    QCoro::Task<> sendVoiceNote(QString filePath, QString mimeType, int durationSeconds);
    void cancelUpload(const QString& messageId);
    void retryUpload(const QString& messageId);

    // --- locations
    // The shown message by id, if it is in the list.
    [[nodiscard]] std::optional<FsMessage> messageById(const QString& messageId) const;
    // The map page a location message opens; none without coordinates.
    [[nodiscard]] std::optional<QUrl> mapLinkFor(const QString& messageId) const;
    void stopLiveLocation(const QString& messageId);

    // --- the peer who is not in my phone book
    QCoro::Task<> addPeerToContacts();
    // Blocks the peer; the failure reaches the caller.
    QCoro::Task<> blockPeer();
    QCoro::Task<> unblockPeer();

    // --- what stands in place of the composer
    enum class ComposerLock { None, PeerBlocked, RemovedFromGroup };
    [[nodiscard]] ComposerLock composerLock() const;
    // A direct chat whose peer I have blocked.
    [[nodiscard]] bool peerBlocked() const;

    void onContactBookChanged();

    // --- what the header and the typing strip show (one subscription each, held here)
    [[nodiscard]] bool someoneTyping() const { return typing_; }
    [[nodiscard]] const HeaderAvatarValue& headerAvatar() const { return headerAvatar_; }
    // A group's menu offers "Add members" unless my member document says I am no admin.
    [[nodiscard]] bool offersAddMembers() const { return isGroup() && isAdmin_ != false; }

    // --- search over the loaded messages (chat_screen_actions.cpp)
    [[nodiscard]] bool searchMode() const { return searchMode_; }
    [[nodiscard]] const QString& searchQuery() const { return searchQuery_; }
    // Turning it off empties the query.
    void setSearchMode(bool on);
    // Takes the field's text, trimmed.
    void setSearchQuery(const QString& text);
    [[nodiscard]] bool showsSenderStrip() const;
    [[nodiscard]] QList<SenderChip> senderChips() const;
    // The text shown in place of a list that the search left empty; none otherwise.
    [[nodiscard]] std::optional<QString> noResultsText() const;

    // --- selection and message actions (chat_screen_actions.cpp)
    // In the order they were selected.
    [[nodiscard]] const QList<FsMessage>& selection() const { return selection_; }
    [[nodiscard]] bool isSelectionMode() const { return !selection_.isEmpty(); }
    void toggleSelected(const QString& messageId);
    void clearSelection();
    void copySelected();
    void copyMessage(const FsMessage& message);
    // The selection oldest first for the forward target; the selection is emptied.
    [[nodiscard]] QList<FsMessage> takeForwardSelection();
    [[nodiscard]] message_actions::DeletePlan deletePlan() const;
    // Deletes my selected messages for everyone, one after the other; failures are counted
    // and reported, never shown as done.
    QCoro::Task<> deleteSelected();
    QCoro::Task<> deleteOne(FsMessage message);
    QCoro::Task<> toggleStar(FsMessage message);
    // The epoch unmutes; any other time mutes until then.
    QCoro::Task<> mute(base::DateTime until);
    // Rings the chat's other members; none (with a notice) when there is nobody to ring.
    // Failures reach the caller.
    QCoro::Task<std::optional<FsCall>> ring(CallType type);
    // The first other member of a chat that is not a group (none when there is none).
    QCoro::Task<std::optional<QString>> peerForInfo();

signals:
    // Each evaluation of the typing list, changed or not.
    void typingChanged();
    void headerAvatarChanged();
    void searchChanged();
    void selectionChanged();
    // The phase, the error or the rows changed.
    void listChanged();
    // The chat's type, admin flag, peer, names or banner changed.
    void chatChanged();
    void presenceChanged();
    void wallpaperChanged();
    void replyToChanged();
    void mentionChanged();
    // What composerRefusal() says changed (a group setting, my role, or my pause ended).
    void composerRefusalChanged();
    // A send took the composer's text.
    void composerCleared();
    void textSent();
    // The text of a send that failed, for the composer to take back; `error` is shown.
    void sendFailed(const QString& error, const QString& text);
    // A snack-bar text.
    void notice(const QString& text);
    // The message the conversation was opened at is in the rows: the list shows it.
    void messageFocusRequested(const QString& messageId);
    // The group was deleted for everyone; emitted once.
    void groupGone();

private:
    void subscribeChat();
    void onChat(const std::optional<FsChat>& chat);
    void subscribeTyping();
    void subscribeBlocks();
    void onChatError(std::exception_ptr error);
    QCoro::Task<> showPeerAvatar(QString peerUid, quint64 generation);
    void onMembers(const QList<FsGroupMember>& members);
    // Takes the refusal again, and again when my pause ends.
    void updateRefusal();
    QCoro::Task<> loadWallpaper();
    QCoro::Task<> cachePeerPhone(FsChat chat);
    void adoptPeer(const FsUser& user);
    QCoro::Task<> loadGroupMembers();
    QCoro::Task<> resolveSender(QString uid);
    QCoro::Task<> markRead(QString messageId);
    void subscribeMessages();
    void subscribeMembers();
    void subscribePeerPresence(const FsChat& chat);
    void onMessagesFailed(std::exception_ptr error);
    void onMessages(const QList<FsMessage>& messages);
    // messages_ anew from the pages and the newest, and everything that follows from them.
    void applyMessages();
    QCoro::Task<> fetchOlder(std::optional<base::DateTime> backTo);
    QCoro::Task<> openAtMessage(QString messageId);
    void maybeMarkRead();
    void markOnScreen();
    void maybeResolveSenderNames();
    // Whether listChanged was emitted.
    bool rebuildRows();
    void setTyping(bool typing);
    void resetTypingTimer();
    [[nodiscard]] bool alive() const { return !disposed_; }

    ChatRouteArgs args_;
    ChatsRepo& chats_;
    ChatServices& services_;
    ContactBook& contacts_;
    UsersRepo& users_;
    platform::FileChooser& files_;
    QString myUid_;

    ListPhase phase_ = ListPhase::Loading;
    bool phaseChanged_ = false;  // the rows must be handed on even when they are equal
    QString listError_;
    QList<FsMessage> messages_;
    // A page of history: the messages created in [from, before), live.
    struct HistoryPage {
        base::DateTime from;
        base::DateTime before;
        QList<FsMessage> messages;
        base::Subscription sub;
    };
    QList<FsMessage> newest_;
    std::vector<std::unique_ptr<HistoryPage>> pages_;  // newest first
    // Once history is loaded, the newest are every message from here on.
    std::optional<base::DateTime> newestFrom_;
    bool loadingOlder_ = false;
    bool historyComplete_ = false;
    bool focusAsked_ = false;  // the opening message was looked for
    QList<MessageRow> rows_;
    std::optional<QString> lastMarkedId_;
    bool onScreen_ = false;
    bool openingMarked_ = false;  // the mark written when it first came on screen

    std::optional<FsChatType> chatType_;
    std::optional<bool> isAdmin_;
    bool onlyAdminsPost_ = false;
    std::optional<FsGroupMember> myMember_;
    std::optional<QString> refusal_;
    base::Timer pauseEndTimer_;
    MemberTimes readMarks_;
    MemberTimes peerLastSeen_;
    QHash<QString, QString> senderNames_;
    QHash<QString, FsUser> senderUsers_;
    QSet<QString> pendingSenders_;
    QList<FsUser> groupMembers_;
    bool loadingMembers_ = false;
    std::optional<QString> peerContactName_;  // of peerPhone_ in my phone book
    std::optional<QString> peerPhone_;
    std::optional<FsUser> peerUser_;
    QString peerUid_;  // of a direct chat, from its members
    QSet<QString> blockedUids_;
    bool removed_ = false;  // a group that no longer lists me
    bool groupDeleted_ = false;

    std::optional<QColor> wallpaper_;
    std::optional<FsMessage> replyTo_;
    bool sentThisVisit_ = false;

    int mentionStart_ = -1;
    QList<FsUser> mentionCandidates_;
    bool typingOn_ = false;
    std::optional<base::DateTime> lastTypingPing_;
    base::Timer typingIdleTimer_;

    bool typing_ = false;
    HeaderAvatarValue headerAvatar_;
    quint64 avatarGeneration_ = 0;
    bool chatSeen_ = false;  // the first snapshot of the chat started the one-shot reads
    bool searchMode_ = false;
    QString searchQuery_;
    QList<FsMessage> selection_;

    base::Subscription messagesSub_;
    base::Subscription chatSub_;
    base::Subscription typingSub_;
    base::Subscription membersSub_;
    base::Subscription presenceSub_;
    base::Subscription blocksSub_;
    bool started_ = false;
    bool disposed_ = false;
};
