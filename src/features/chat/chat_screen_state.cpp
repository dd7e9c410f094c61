/*
 * Turns the live chat, message, member, presence, typing and block streams of one conversation
 * into list rows, header values and the composer's state, and signals the screen about them.
 * start() opens the streams, except that presence and several look-ups wait for the first chat
 * snapshot, because they need its member ids. The callbacks store what they receive in shared
 * fields such as chatType_, readMarks_ and senderNames_, and rebuildRows() reads these together,
 * so a callback that changes one of them rebuilds the rows afterwards. Look-ups that wait hold a
 * QPointer and check it before they store a result, since the object may be gone by then.
 */
#include "features/chat/chat_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "backend/errors.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "core/errors/failure_text.h"
#include "core/firestore/blocks_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/users_repo.h"
#include "features/chat/chat_services.h"
#include "features/chat/conversation_rules.h"
#include "features/chat/message_search.h"
#include "features/chat/widgets/chat_wallpaper_pref.h"
#include "platform/file_chooser.h"

// Start-up, live data, read marks, sender names and the composer's typing and mentions;
// sends, uploads and drops are in chat_screen_sending.cpp.

ChatScreenState::ChatScreenState(ChatRouteArgs args, QObject* parent)
    : QObject(parent),
      args_(std::move(args)),
      chats_(ChatsRepo::instance()),
      services_(ChatServices::instance()),
      contacts_(ContactBook::instance()),
      users_(UsersRepo::instance()),
      files_(platform::FileChooser::instance()),
      myUid_(services_.currentUid().value_or(QString())) {}

ChatScreenState::~ChatScreenState() {
    dispose();
}

// Runs once, and not at all after dispose(), so no subscription can be opened that nothing would
// cancel.
void ChatScreenState::start() {
    if (started_ || disposed_) return;
    started_ = true;
    // The chat's type first: the first list already knows whether its senders need names.
    subscribeChat();
    subscribeMessages();
    subscribeMembers();
    subscribeTyping();
    subscribeBlocks();
    base::runDetached(loadWallpaper(), QStringLiteral("[chat] wallpaper "));
    // The screen may have reported itself visible before start(); markOnScreen() does nothing
    // until started_ is set, so the opening mark is caught up here.
    markOnScreen();
    connect(&contacts_, &ContactBook::changed, this, &ChatScreenState::onContactBookChanged);
}

void ChatScreenState::dispose() {
    if (disposed_) return;
    // Set before anything is cancelled, so that a callback or look-up arriving during or after the
    // teardown finds alive() false and leaves the state as it is.
    disposed_ = true;
    disconnect(&contacts_, nullptr, this, nullptr);
    typingIdleTimer_.stop();
    pauseEndTimer_.stop();
    messagesSub_.cancel();
    pages_.clear();
    chatSub_.cancel();
    typingSub_.cancel();
    membersSub_.cancel();
    presenceSub_.cancel();
    blocksSub_.cancel();
    // A state that was never started has written no marker, so it has nothing to take back on the
    // server.
    if (!started_) return;
    base::runDetached(chats_.setTyping(args_.chatId, false), QStringLiteral("[chat] typing "));
    // The chat is removed only when the opener asked for it and nothing was sent during this
    // visit. Both closing calls go to the repository and use no field of this object once they are
    // under way.
    if (args_.deleteIfEmptyOnPop && !sentThisVisit_) {
        base::runDetached(chats_.deleteIfEmptyDirectChat(args_.chatId),
                          QStringLiteral("[chat] delete empty chat "));
    }
}

// --- live data

void ChatScreenState::subscribeMessages() {
    messagesSub_ = chats_.watchMessages(args_.chatId)
                       .listen([this](const QList<FsMessage>& messages) { onMessages(messages); },
                               [this](std::exception_ptr error) { onMessagesFailed(error); });
}

// Rows already built stay in rows_. The next delivery sets the phase back to Ready and clears the
// error.
void ChatScreenState::onMessagesFailed(std::exception_ptr error) {
    if (!alive()) return;
    phase_ = ListPhase::Failed;
    phaseChanged_ = true;
    listError_ = failureWords(error);
    emit listChanged();
}

void ChatScreenState::onMessages(const QList<FsMessage>& messages) {
    if (!alive()) return;
    newest_ = messages;
    // Fewer than a full window: nothing older exists.
    if (!newestFrom_) historyComplete_ = messages.size() < ChatsRepo::kMessagesLimit;
    // The flag is kept until rebuildRows() hands the list on. Without it, a chat whose first
    // delivery is empty would compare equal to the initial empty rows, and the screen would never
    // hear that loading has ended.
    phaseChanged_ = phaseChanged_ || phase_ != ListPhase::Ready;
    phase_ = ListPhase::Ready;
    listError_.clear();
    applyMessages();
    // Looked for once, after the first delivery has been applied; later deliveries must not pull
    // the list back to the message the chat was opened at.
    if (!focusAsked_ && !args_.messageId.isEmpty()) {
        focusAsked_ = true;
        base::runDetached(openAtMessage(args_.messageId), QStringLiteral("[chat] open at "));
    }
}

// Builds the rows afresh from messages_, the search, the selection, the read marks, the last-seen
// times and the sender names, then compares them with the old ones. Callers can therefore call it
// after any change of these, and the list is only told when a row or the phase differs.
bool ChatScreenState::rebuildRows() {
    QList<MessageRow> rows;
    rows.reserve(messages_.size());
    const bool group = isGroup();
    const MessageSearch search(searchMode_ ? searchQuery_ : QString());
    for (const FsMessage& m : messages_) {
        if (!search.matches(m, myUid_, senderNames_, senderUsers_)) continue;
        MessageRow row;
        row.message = m;
        row.mine = m.senderId == myUid_;
        // The placeholder stands until resolveSender() stores a label and rebuilds the rows.
        // Direct chats and my own messages get no label.
        if (group && !row.mine)
            row.senderLabel = senderNames_.value(m.senderId, QStringLiteral("…"));
        // Ticks depend on the other members' read marks and last-seen times, which is why
        // onMembers() and the presence callback rebuild the rows too.
        if (row.mine) row.tick = BubbleRules::tickState(m, readMarks_, peerLastSeen_);
        row.starred = !myUid_.isEmpty() && m.starredBy.contains(myUid_);
        // The swipe is off for the whole list while anything is selected, and at any time for
        // deleted and system messages.
        row.swipeEnabled = selection_.isEmpty() && !m.isDeleted && m.type != FsMsgType::System;
        row.selected = std::any_of(selection_.cbegin(), selection_.cend(),
                                   [&m](const FsMessage& s) { return s.id == m.id; });
        row.highlight = search.highlight();
        rows.append(std::move(row));
    }
    if (rows == rows_ && !phaseChanged_) return false;
    phaseChanged_ = false;
    rows_ = std::move(rows);
    emit listChanged();
    return true;
}

void ChatScreenState::setOnScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    markOnScreen();
}

// Reached from start() and from setOnScreen(), in either order; whichever comes second finds both
// conditions met and writes the marks.
void ChatScreenState::markOnScreen() {
    if (!onScreen_ || !started_ || disposed_) return;
    // The opening mark is written once with an empty id, which lastMarkedId_ then holds. If the
    // newest target is "m5", maybeMarkRead() sees that it differs from the empty id and asks for
    // "m5" right after.
    if (!openingMarked_) {
        openingMarked_ = true;
        base::runDetached(markRead(QString()), QStringLiteral("[chat] mark read "));
    }
    maybeMarkRead();
}

void ChatScreenState::maybeMarkRead() {
    if (!onScreen_) return;
    const std::optional<QString> target = ConversationRules::readMarkTarget(messages_, myUid_);
    // The repository writes only a changed mark; asking only on a change spares it the read.
    if (!target || target == lastMarkedId_) return;
    base::runDetached(markRead(*target), QStringLiteral("[chat] mark read "));
}

QCoro::Task<> ChatScreenState::markRead(QString messageId) {
    QPointer<ChatScreenState> self(this);
    // Stored before the wait, so that a delivery arriving meanwhile with the same target does not
    // ask a second time.
    lastMarkedId_ = messageId;
    try {
        co_await chats_.markRead(args_.chatId, messageId);
    } catch (const std::exception&) {
        // Not reported; the next delivery asks again.
        if (self && lastMarkedId_ == messageId) lastMarkedId_.reset();
    }
}

void ChatScreenState::maybeResolveSenderNames() {
    if (!isGroup()) return;
    for (const FsMessage& m : messages_) {
        const QString& uid = m.senderId;
        if (uid.isEmpty() || uid == myUid_ || senderNames_.contains(uid) ||
            pendingSenders_.contains(uid))
            continue;
        // Marked before the look-up starts, so ten messages from one unknown sender cause one
        // request and not ten.
        pendingSenders_.insert(uid);
        base::runDetached(resolveSender(uid), QStringLiteral("[chat] sender "));
    }
}

QCoro::Task<> ChatScreenState::resolveSender(QString uid) {
    QPointer<ChatScreenState> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await services_.fetchUser(uid);
    } catch (const std::exception&) {
        if (!self || !self->alive()) co_return;
        // Asked again at the next delivery.
        pendingSenders_.remove(uid);
        co_return;
    }
    if (!self || !alive()) co_return;
    const std::optional<QString> contactName =
        user ? contacts_.nameFor(user->phoneE164) : std::optional<QString>();
    // A user who was not found still gets a label, so that sender is not asked for again; only a
    // failed request is repeated.
    senderNames_.insert(uid, ConversationRules::senderLabel(user, contactName));
    // Kept so that onContactBookChanged() can match the sender's number against the phone book
    // later.
    if (user) senderUsers_.insert(uid, *user);
    pendingSenders_.remove(uid);
    rebuildRows();
    emit chatChanged();
}

// --- the chat, its members and its peer

void ChatScreenState::subscribeChat() {
    // One follower of the chat document: its first state starts the one-shot reads, every
    // state feeds the header's avatar.
    chatSub_ = chats_.watchChat(args_.chatId)
                   .listen([this](const std::optional<FsChat>& chat) { onChat(chat); },
                           [this](std::exception_ptr error) { onChatError(error); });
}

void ChatScreenState::onChatError(std::exception_ptr error) {
    // The header keeps its fallback and a missing chat stays untyped; a group that stops
    // letting me read it has removed me.
    if (!alive() || chatType_ != FsChatType::Group || removed_) return;
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        if (e.code() != QLatin1String("permission-denied")) return;
    } catch (...) {
        return;
    }
    removed_ = true;
    emit chatChanged();
}

void ChatScreenState::subscribeBlocks() {
    blocksSub_ = BlocksRepo::instance().watchBlocked().listen(
        [this](const QList<BlockRecord>& blocks) {
            if (!alive()) return;
            QSet<QString> uids;
            for (const BlockRecord& block : blocks) uids.insert(block.uid);
            // Compared as sets, so a delivery that merely changes the order of the blocks does not
            // redraw the screen.
            if (uids == blockedUids_) return;
            blockedUids_ = std::move(uids);
            emit chatChanged();
        },
        [](std::exception_ptr) {});
}

// False until the first chat snapshot, because both the type and peerUid_ come from it.
bool ChatScreenState::peerBlocked() const {
    return chatType_ == FsChatType::Direct && !peerUid_.isEmpty() &&
           blockedUids_.contains(peerUid_);
}

ChatScreenState::ComposerLock ChatScreenState::composerLock() const {
    if (removed_) return ComposerLock::RemovedFromGroup;
    if (peerBlocked()) return ComposerLock::PeerBlocked;
    return ComposerLock::None;
}

// Handles each snapshot of the chat. A missing chat is ignored, and once the group is known to be
// deleted later snapshots are ignored too, so groupGone() is emitted once. The type, the peer and
// the one-shot reads are taken from the first snapshot only; membership, the posting rule and the
// avatar are taken from each.
void ChatScreenState::onChat(const std::optional<FsChat>& chat) {
    if (!alive() || !chat || groupDeleted_) return;
    if (chat->type == FsChatType::Group && chat->deleted) {
        // Its shell has no members: not "removed", gone.
        groupDeleted_ = true;
        emit groupGone();
        return;
    }
    if (chat->type == FsChatType::Group && !myUid_.isEmpty()) {
        // Works both ways: a member who is added back to the group gets the composer back.
        const bool removed = !chat->memberIds.contains(myUid_);
        if (removed != removed_) {
            removed_ = removed;
            // On the first snapshot the block below emits chatChanged() anyway, after the type is
            // known, so one here would be too early.
            if (chatSeen_) emit chatChanged();
        }
    }
    if (!chatSeen_) {
        chatSeen_ = true;
        chatType_ = chat->type;
        if (chat->type == FsChatType::Direct) {
            for (const QString& uid : chat->memberIds) {
                if (!uid.isEmpty() && uid != myUid_) {
                    peerUid_ = uid;
                    break;
                }
            }
        }
        // Messages may have been delivered before the type was known, and their rows then carry no
        // sender labels.
        rebuildRows();
        emit chatChanged();
        if (chat->memberIds.size() > 1)
            base::runDetached(loadGroupMembers(), QStringLiteral("[chat] group members "));
        subscribePeerPresence(*chat);
        base::runDetached(cachePeerPhone(*chat), QStringLiteral("[chat] peer phone "));
    }
    onlyAdminsPost_ = chat->type == FsChatType::Group && chat->onlyAdminsCanMessage;
    updateRefusal();
    // Each snapshot makes avatar look-ups still under way out of date. If a look-up started with
    // generation 1 ends after a second snapshot raised the counter to 2, showPeerAvatar() drops
    // its answer, so an old picture cannot replace a newer one.
    const quint64 generation = ++avatarGeneration_;
    HeaderAvatarValue avatar;
    if (chatType_ == FsChatType::Self) {
        avatar.fallback = HeaderAvatarValue::Fallback::Bookmark;
    } else if (chatType_ == FsChatType::Group) {
        avatar.fallback = HeaderAvatarValue::Fallback::Groups;
        avatar.url = chat->avatarUrl.value_or(QString()).trimmed();
    } else {
        QString peer;
        for (const QString& uid : chat->memberIds) {
            if (!uid.isEmpty() && uid != myUid_) {
                peer = uid;
                break;
            }
        }
        // The peer's picture follows from the users cache; the glyph shows meanwhile.
        if (!peer.isEmpty()) {
            base::runDetached(showPeerAvatar(peer, generation),
                              QStringLiteral("[chat] header avatar "));
            return;
        }
    }
    if (avatar == headerAvatar_) return;
    headerAvatar_ = avatar;
    emit headerAvatarChanged();
}

// A failed look-up or an outdated generation leaves the present avatar alone. A user without a
// picture, or no user at all, gives an empty url and so replaces an earlier picture.
QCoro::Task<> ChatScreenState::showPeerAvatar(QString peerUid, quint64 generation) {
    QPointer<ChatScreenState> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await services_.fetchUser(peerUid);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !alive() || generation != avatarGeneration_) co_return;
    HeaderAvatarValue avatar;
    avatar.url = user ? user->avatarUrl.value_or(QString()).trimmed() : QString();
    if (avatar == headerAvatar_) co_return;
    headerAvatar_ = avatar;
    emit headerAvatarChanged();
}

void ChatScreenState::subscribeTyping() {
    // Every evaluation is handed on (about every 2 s): the last-seen phrase follows the clock.
    const auto set = [this](bool typing) {
        if (!alive()) return;
        typing_ = typing;
        emit typingChanged();
    };
    typingSub_ = chats_.watchTyping(args_.chatId)
                     .listen([set](const QStringList& typing) { set(!typing.isEmpty()); },
                             // No data on an error: nobody is typing.
                             [set](std::exception_ptr) { set(false); });
}

void ChatScreenState::subscribeMembers() {
    membersSub_ = chats_.watchMembers(args_.chatId)
                      .listen([this](const QList<FsGroupMember>& members) { onMembers(members); },
                              // The last good marks stay.
                              [](std::exception_ptr) {});
}

// Splits the members into my own record, which decides the admin flag and posting, and the others'
// read marks, which decide the ticks. If the list does not contain me, myMember_ stays empty and
// the admin flag becomes false.
void ChatScreenState::onMembers(const QList<FsGroupMember>& members) {
    if (!alive()) return;
    MemberTimes marks;
    bool admin = false;
    myMember_.reset();
    for (const FsGroupMember& m : members) {
        if (m.uid == myUid_) {
            admin = m.isAdmin();
            myMember_ = m;
        } else {
            marks.append({m.uid, m.lastReadAt});
        }
    }
    updateRefusal();
    // isAdmin_ starts without a value, and an empty optional differs from false, so the first
    // delivery always counts as a change even for a plain member with no read marks around.
    const bool changed = marks != readMarks_ || isAdmin_ != admin;
    readMarks_ = std::move(marks);
    isAdmin_ = admin;
    if (!changed) return;
    rebuildRows();
    emit chatChanged();
}

std::optional<QString> ChatScreenState::composerRefusal() const {
    return refusal_;
}

// Called when the chat's posting rule or my member record arrives, and by its own timer. The clock
// is read anew each time because a pause ends without any delivery from the server.
void ChatScreenState::updateRefusal() {
    const base::DateTime now = base::Clock::instance().now();
    std::optional<QString> refusal =
        ConversationRules::postingRefusal(isGroup(), onlyAdminsPost_, myMember_, now);
    // The old timer goes first, since the pause may have been lifted or its end moved.
    pauseEndTimer_.stop();
    if (myMember_ && myMember_->isPausedAt(now)) {
        const auto left = std::chrono::duration_cast<base::Millis>(*myMember_->pausedUntil - now);
        // The cast drops any fraction of a millisecond, so the timer runs one longer. With 1500.7
        // ms left it gets 1501; with 1500 it could fire while the pause still holds.
        pauseEndTimer_.start(left + base::Millis(1), [this] { updateRefusal(); });
    }
    if (refusal == refusal_) return;
    refusal_ = std::move(refusal);
    emit composerRefusalChanged();
}

// Called from the first chat snapshot only, so the users watched are the members listed at that
// moment.
void ChatScreenState::subscribePeerPresence(const FsChat& chat) {
    QStringList others;
    for (const QString& uid : chat.memberIds) {
        if (uid != myUid_) others.append(uid);
    }
    if (others.isEmpty()) return;
    // With 45 other members the first 30 are watched, and the rest have no last-seen time here.
    others = others.mid(0, kPresenceLimit);
    presenceSub_ = users_.watchUsers(others).listen(
        [this](const QList<FsUser>& users) {
            if (!alive()) return;
            MemberTimes seen;
            for (const FsUser& u : users) {
                seen.append({u.uid, u.lastSeenAt});
                // The live profile wins over a cached one, and a peer who moved to another
                // number is looked up in the phone book anew.
                if (!peerUid_.isEmpty() && u.uid == peerUid_ &&
                    (!peerUser_ || u.phoneE164 != peerUser_->phoneE164))
                    adoptPeer(u);
            }
            if (seen == peerLastSeen_) return;
            peerLastSeen_ = std::move(seen);
            rebuildRows();
            emit presenceChanged();
        },
        [](std::exception_ptr) {});
}

// Takes the chat by value because the snapshot it came from may be gone by the time the look-up
// returns.
QCoro::Task<> ChatScreenState::cachePeerPhone(FsChat chat) {
    if (chat.type != FsChatType::Direct) co_return;
    QString peer;
    for (const QString& uid : chat.memberIds) {
        if (uid != myUid_) {
            peer = uid;
            break;
        }
    }
    if (peer.isEmpty()) co_return;
    QPointer<ChatScreenState> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await services_.fetchUser(peer);
    } catch (const std::exception&) {
        co_return;
    }
    // The live profile may have come first; a cached one may be older.
    if (!self || !alive() || !user || peerUser_) co_return;
    adoptPeer(*user);
}

// Takes the peer's profile from either source, the cached look-up or the live stream. The number
// must be compared before peerPhone_ is overwritten, or a change would go unnoticed and the old
// contact name would stay.
void ChatScreenState::adoptPeer(const FsUser& user) {
    const bool newNumber = !peerPhone_ || *peerPhone_ != user.phoneE164;
    peerPhone_ = user.phoneE164;
    peerUser_ = user;
    // The header's name and the banner are decided by one look-up of the current number: a
    // name saved for an earlier number is not this one's.
    if (newNumber) peerContactName_.reset();
    onContactBookChanged();
}

// Runs on each phone book change and from adoptPeer(). The rows are rebuilt only if a sender label
// changed, but chatChanged() is always emitted, because the peer's number or profile may be new
// even when no name is.
void ChatScreenState::onContactBookChanged() {
    if (!alive()) return;
    bool labelsChanged = false;
    for (auto it = senderUsers_.cbegin(); it != senderUsers_.cend(); ++it) {
        const std::optional<QString> name = contacts_.nameFor(it.value().phoneE164);
        // A sender whose number has no contact name keeps the present label.
        if (name && senderNames_.value(it.key()) != *name) {
            senderNames_.insert(it.key(), *name);
            labelsChanged = true;
        }
    }
    if (peerPhone_ && !peerPhone_->isEmpty()) {
        const std::optional<QString> name = contacts_.nameFor(*peerPhone_);
        // A name that leaves the phone book keeps its place in the header.
        if (name && name != peerContactName_) peerContactName_ = name;
    }
    if (labelsChanged) rebuildRows();
    emit chatChanged();
}

// Loads the members once: it stops if a load is running or has already brought someone. After a
// failure the list is still empty, so the next mention typed in the composer tries again.
QCoro::Task<> ChatScreenState::loadGroupMembers() {
    if (loadingMembers_ || !groupMembers_.isEmpty()) co_return;
    loadingMembers_ = true;
    QPointer<ChatScreenState> self(this);
    const QString chatId = args_.chatId;
    try {
        const std::optional<FsChat> chat = co_await chats_.getChat(chatId);
        // The object may have been destroyed during the wait, so this check comes before any field
        // is touched.
        if (!self) co_return;
        if (!chat) {
            loadingMembers_ = false;
            co_return;
        }
        // Every look-up starts at once; each is awaited to its end before a failure counts.
        std::vector<QCoro::Task<std::optional<FsUser>>> lookups;
        lookups.reserve(size_t(chat->memberIds.size()));
        for (const QString& uid : chat->memberIds) lookups.push_back(services_.fetchUser(uid));
        QList<FsUser> found;
        std::exception_ptr failure;
        for (auto& lookup : lookups) {
            // Catching here lets the loop go on to the remaining look-ups; only the first failure
            // is kept.
            try {
                std::optional<FsUser> user = co_await std::move(lookup);
                if (user) found.append(std::move(*user));
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        // One failed look-up discards the whole result, so a partial member list is never stored
        // and taken for the full one.
        if (failure) std::rethrow_exception(failure);
        if (!self) co_return;
        loadingMembers_ = false;
        if (!alive()) co_return;
        groupMembers_ = std::move(found);
        base::log(QStringLiteral("[mention] loaded %1 members for %2")
                      .arg(groupMembers_.size())
                      .arg(chatId));
    } catch (const std::exception& e) {
        if (!self) co_return;
        loadingMembers_ = false;
        base::log(QStringLiteral("[mention] member load failed: ") + base::errorText(e));
    }
}

std::optional<base::DateTime> ChatScreenState::headerLastSeen() const {
    if (isGroup() || peerLastSeen_.isEmpty()) return std::nullopt;
    return peerLastSeen_.first().second;
}

bool ChatScreenState::isPeerOnlineNow() const {
    return ConversationRules::isOnline(headerLastSeen(), base::Clock::instance().now());
}

// Stays hidden until the peer's profile has arrived, so the banner does not flash up before the
// phone book could be asked.
bool ChatScreenState::showsUnknownContactBanner() const {
    if (chatType_ != FsChatType::Direct || !peerUser_ || !peerPhone_ || peerPhone_->isEmpty() ||
        peerBlocked())
        return false;
    return !peerContactName_.has_value();
}

// Takes the first name available: the contact name, then for a direct chat the phone number, then
// the display name, and last the opener's title. A known peer with a number and a display name but
// no contact entry is thus shown by the number.
QString ChatScreenState::headerTitle() const {
    if (peerContactName_) return *peerContactName_;
    // A peer who is not in the phone book is named as the banner names them, never by a
    // title the opener took from an earlier number.
    if (chatType_ == FsChatType::Direct && peerUser_) {
        if (!peerUser_->phoneE164.isEmpty()) return peerUser_->phoneE164;
        if (!peerUser_->displayName.trimmed().isEmpty()) return peerUser_->displayName;
    }
    return args_.title;
}

// --- wallpaper and reply target

QCoro::Task<> ChatScreenState::loadWallpaper() {
    QPointer<ChatScreenState> self(this);
    std::optional<QColor> colour;
    try {
        colour = co_await ChatWallpaperPref::readAsync();
    } catch (const std::exception&) {
        co_return;
    }
    // Without a stored colour, or if reading it fails, the present wallpaper stays.
    if (!self || !alive() || !colour) co_return;
    setWallpaper(colour);
}

void ChatScreenState::setWallpaper(std::optional<QColor> colour) {
    if (colour == wallpaper_) return;
    wallpaper_ = colour;
    emit wallpaperChanged();
}

void ChatScreenState::setReplyTo(std::optional<FsMessage> message) {
    replyTo_ = std::move(message);
    emit replyToChanged();
}

// --- typing marker and mentions

void ChatScreenState::onComposerChange(const QString& text, int selectionStart, int selectionEnd) {
    if (!alive()) return;
    const bool hasText = !text.trimmed().isEmpty();
    const base::DateTime now = base::Clock::instance().now();
    // The marker is written when the text starts or stops being blank, and renewed while typing
    // goes on. Typing at 0 s writes it, a change at 2 s writes nothing, and one at 4 s is past the
    // 3 s limit and writes it again.
    if (hasText != typingOn_) {
        typingOn_ = hasText;
        setTyping(hasText);
        lastTypingPing_ = hasText ? std::optional<base::DateTime>(now) : std::nullopt;
    } else if (hasText && (!lastTypingPing_ || now - *lastTypingPing_ > kTypingRenew)) {
        lastTypingPing_ = now;
        setTyping(true);
    }
    // Each change restarts the 6 s wait, so the marker goes off 6 s after the last change and not
    // after the first.
    if (hasText) resetTypingTimer();

    const std::optional<MentionQuery> mention =
        ComposerRules::detectMention(text, selectionStart, selectionEnd);
    if (mention) {
        // The candidates below come from the members present now. A load that finishes later emits
        // no mentionChanged(), so its members are offered from the composer's next change on.
        if (groupMembers_.isEmpty())
            base::runDetached(loadGroupMembers(), QStringLiteral("[chat] group members "));
        mentionStart_ = mention->start;
        mentionCandidates_ =
            ComposerRules::mentionCandidates(groupMembers_, myUid_, mention->query);
        emit mentionChanged();
    } else if (mentionStart_ != -1) {
        mentionStart_ = -1;
        mentionCandidates_.clear();
        emit mentionChanged();
    }
}

std::optional<ComposerText> ChatScreenState::insertMention(const FsUser& user, const QString& text,
                                                           int selectionStart, int selectionEnd) {
    // mentionStart_ is a position in the text last given to onComposerChange(), so the caller must
    // pass that same text here. Using a mention ends it, and a second call returns nothing.
    if (mentionStart_ < 0) return std::nullopt;
    const ComposerText out = ComposerRules::insertMention(text, mentionStart_, selectionStart,
                                                          selectionEnd, user.username);
    mentionStart_ = -1;
    mentionCandidates_.clear();
    emit mentionChanged();
    return out;
}

void ChatScreenState::setTyping(bool typing) {
    base::runDetached(chats_.setTyping(args_.chatId, typing), QStringLiteral("[chat] typing "));
}

void ChatScreenState::resetTypingTimer() {
    typingIdleTimer_.start(kTypingIdle, [this] {
        // Clearing the flag makes the next typed character count as a fresh start, which writes
        // the marker at once without waiting for the renewal time.
        typingOn_ = false;
        setTyping(false);
    });
}
