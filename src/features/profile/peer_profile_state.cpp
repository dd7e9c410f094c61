/*
 * Gathers what a profile page shows of one other member and carries out the actions on them.
 * start() begins the single read of the record and the watch on the block list, and for a related
 * page the watches on shared media and common groups. Results land in fields, changed() tells the
 * owner, and the text getters build their strings from those fields when asked. Actions run as
 * detached coroutines that can outlive this object, so each holds a QPointer and tests it after an
 * await before using members. busy_ keeps save, block and unblock from overlapping.
 */
#include "features/profile/peer_profile_state.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "backend/backend.h"
#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "core/contacts/save_to_phone_contacts.h"
#include "core/errors/failure_text.h"
#include "core/firestore/blocks_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/users_repo.h"
#include "platform/clipboard.h"
#include "ui/date_format.h"

namespace {

// `one` brings its own leading space, and the plural is a bare "s", so it suits regular nouns
// only: 0 gives "0 documents", 1 gives "1 document".
QString plural(int n, const char* one) {
    return QString::number(n) + QLatin1String(one) + (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

PeerProfileState::PeerProfileState(QString uid, QObject* parent)
    : QObject(parent), uid_(std::move(uid)) {}

void PeerProfileState::start(bool related) {
    base::runDetached(load(), QStringLiteral("[peer] read "));
    // Membership is worked out anew from each list received, and changed() goes out only when the
    // answer flips. An error from the watch is ignored and leaves blocked_ at its last value.
    blocks_ = BlocksRepo::instance().watchBlocked().listen(
        [this](const QList<BlockRecord>& blocks) {
            const bool blocked =
                std::any_of(blocks.cbegin(), blocks.cend(),
                            [this](const BlockRecord& b) { return b.uid == uid_; });
            if (blocked == blocked_) return;
            blocked_ = blocked;
            emit changed();
        },
        [](std::exception_ptr) {});
    if (!related) return;
    base::runDetached(followShared(), QStringLiteral("[peer] shared "));
    QPointer<PeerProfileState> self(this);
    chats_ = ChatsRepo::instance().watchMyChats().listen(
        [self](const QList<FsChat>& chats) {
            if (!self) return;
            QList<FsChat> groups;
            for (const FsChat& c : chats) {
                if (c.type == FsChatType::Group && c.memberIds.contains(self->uid_))
                    groups.append(c);
            }
            self->takeGroups(std::move(groups));
        },
        [self](std::exception_ptr) {
            // A failed watch counts as no groups in common; takeGroups() then signals only if some
            // were listed before.
            if (self) self->takeGroups({});
        });
}

bool PeerProfileState::isMe() const {
    return currentUid(backend::Backend::instance()) == uid_;
}

QCoro::Task<> PeerProfileState::load() {
    QPointer<PeerProfileState> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await UsersRepo::instance().fetchById(uid_);
    } catch (...) {
        user.reset();  // shown as a profile that could not be read
    }
    if (!self) co_return;
    user_ = std::move(user);
    // Cleared after a failed read as well, so an empty user_ with loading_ false means "could not
    // be read", and with loading_ true "still on its way".
    loading_ = false;
    emit changed();
}

QCoro::Task<> PeerProfileState::followShared() {
    QPointer<PeerProfileState> self(this);
    std::optional<QString> chatId;
    try {
        chatId = co_await ChatsRepo::instance().findDirectChatId(uid_);
    } catch (...) {
        chatId.reset();
    }
    // A failed lookup and the absence of a direct chat end alike: no messages are followed, and
    // the image list and document count stay empty.
    if (!self || !chatId) co_return;
    messages_ = ChatsRepo::instance()
                    .watchMessages(*chatId, kSharedMessages)
                    .listen(
                        [self](const QList<FsMessage>& messages) {
                            if (self) self->takeMessages(messages);
                        },
                        [](std::exception_ptr) {});
}

void PeerProfileState::takeGroups(QList<FsChat> groups) {
    // By title, not by the latest message, so that the rows stay where the member saw them.
    std::stable_sort(groups.begin(), groups.end(), [](const FsChat& a, const FsChat& b) {
        // Lower case makes "Cardio" and "cardio" tie, and the id then decides, so the order does
        // not hang on how the list arrived. A group without a title compares as empty text and
        // comes first.
        const QString ta = a.title.value_or(QString()).toLower();
        const QString tb = b.title.value_or(QString()).toLower();
        return ta != tb ? ta < tb : a.id < b.id;
    });
    // Every new message in any of my chats comes round here: only a change of what the page
    // shows of a group (which, its title, its photo) rebuilds it.
    const auto shown = [](const QList<FsChat>& list) {
        // Three strings for each group, in row order, so a group joining, leaving or moving also
        // counts as a difference.
        QStringList out;
        for (const FsChat& c : list)
            out << c.id << c.title.value_or(QString()) << c.avatarUrl.value_or(QString());
        return out;
    };
    const bool same = shown(groups) == shown(groups_);
    // Stored even when the rows look the same, so commonGroups() returns the latest records. The
    // comparison above must run first, since this overwrites the old list.
    groups_ = std::move(groups);
    if (!same) emit changed();
}

void PeerProfileState::takeMessages(const QList<FsMessage>& messages) {
    QList<FsMessage> images;
    int documents = 0;
    // Oldest first from the repository; the strip shows the newest first. Messages deleted
    // for everyone keep their files, but are no longer shared content.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        // Given image A, a document, deleted image B and image C, oldest first, the backward walk
        // yields the images C, A and a count of one document. A message without an attachment URL
        // is passed over too.
        if (it->isDeleted || it->attachmentUrl.value_or(QString()).isEmpty()) continue;
        if (it->type == FsMsgType::Image)
            images.append(*it);
        else if (it->type == FsMsgType::Doc || it->type == FsMsgType::Dicom)
            ++documents;
    }
    const auto urls = [](const QList<FsMessage>& list) {
        QStringList out;
        for (const FsMessage& m : list) out << m.attachmentUrl.value_or(QString());
        return out;
    };
    // Images are compared by URL and order, documents by number alone, so a new text message does
    // not make the page rebuild.
    const bool same = documents == documents_ && urls(images) == urls(images_);
    images_ = std::move(images);
    documents_ = documents;
    if (!same) emit changed();
}

std::optional<QString> PeerProfileState::contactName() const {
    if (!user_ || user_->phoneE164.isEmpty()) return std::nullopt;
    // Looked up at each call and not kept here, so a change in the phone book does not by itself
    // send changed().
    return ContactBook::instance().nameFor(user_->phoneE164);
}

QString PeerProfileState::profileName() const {
    if (!user_) return {};
    return user_->displayName.isEmpty() ? QStringLiteral("@") + user_->username
                                        : user_->displayName;
}

QString PeerProfileState::shownName() const {
    return contactName().value_or(profileName());
}

QString PeerProfileState::monogram() const {
    if (!user_) return QStringLiteral("?");
    const QString source = user_->displayName.isEmpty() ? user_->username : user_->displayName;
    if (source.isEmpty()) return QStringLiteral("?");
    // Takes the first grapheme rather than the first code unit: for "e" followed by a combining
    // accent the boundary is at 2, and letter and accent stay together.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    const qsizetype end = finder.toNextBoundary();
    return source.left(end > 0 ? end : 1).toUpper();
}

QString PeerProfileState::lastSeenText() const {
    if (!user_) return {};
    if (user_->isOnlineNow()) return QStringLiteral("Online now");
    // "Hidden" stands for a record that has no last-seen time; a record that was not read gives an
    // empty string instead.
    if (!user_->lastSeenAt) return QStringLiteral("Hidden");
    return ui::DateFormat::format(*user_->lastSeenAt, u"EEE, MMM d • h:mm a");
}

QString PeerProfileState::memberSinceText() const {
    if (!user_ || !user_->createdAt) return {};
    return ui::DateFormat::format(*user_->createdAt, u"MMM yyyy");
}

QString PeerProfileState::saveName() const {
    if (!user_) return {};
    if (!user_->displayName.isEmpty()) return user_->displayName;
    // Unlike profileName(), a member with neither name gets the phone number here and not a bare
    // "@".
    return user_->username.isEmpty() ? user_->phoneE164 : QStringLiteral("@") + user_->username;
}

QString PeerProfileState::documentsTitle(int count) {
    return plural(count, " document");
}

QString PeerProfileState::groupsHeader(int count) {
    return plural(count, " group") + QStringLiteral(" in common");
}

QString PeerProfileState::callHint(bool video) {
    return (video ? QStringLiteral("Video") : QStringLiteral("Audio")) +
           QStringLiteral(" call from this screen — open the chat first.");
}

void PeerProfileState::openChat() {
    if (!user_ || isMe()) return;
    // The title prefers my own phone book's name to the one the member chose, and falls back to
    // the number if both are empty.
    QString title = contactName().value_or(user_->displayName);
    if (title.isEmpty()) title = user_->phoneE164;
    base::runDetached(openChatNow(*user_, title), QStringLiteral("[peer] open chat "));
}

// Takes peer and title by value because it goes on after openChat() has returned, when that
// method's local title is gone, and needs both after the await.
QCoro::Task<> PeerProfileState::openChatNow(FsUser peer, QString title) {
    QPointer<PeerProfileState> self(this);
    try {
        const FsChat chat = co_await ChatsRepo::instance().createOrGetDirect(peer.uid);
        if (!self) co_return;
        ChatRouteArgs args;
        args.chatId = chat.id;
        args.title = title;
        args.subtitle = QStringLiteral("@") + peer.username;
        emit chatReady(args);
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Could not open chat: ") + failureWords(e));
    }
}

void PeerProfileState::copy(const QString& text, const QString& confirmation) {
    const QString said =
        confirmation.isEmpty() ? QStringLiteral("Copied \"") + text + u'"' : confirmation;
    base::runDetached(copyNow(text, said), QStringLiteral("[peer] copy "));
}

QCoro::Task<> PeerProfileState::copyNow(QString text, QString confirmation) {
    QPointer<PeerProfileState> self(this);
    // The confirmation waits until the clipboard write has finished.
    co_await platform::Clipboard::instance().setText(text);
    if (self && !confirmation.isEmpty()) emit message(confirmation);
}

void PeerProfileState::saveToContacts(const QString& failureText) {
    // A tap while another save, block or unblock is under way is dropped, not queued. changed()
    // follows at once so that the owner can show isBusy() before the work ends.
    if (busy_ || !user_) return;
    busy_ = true;
    emit changed();
    base::runDetached(saveNow(saveName(), user_->phoneE164, user_->username, failureText),
                      QStringLiteral("[peer] save "));
}

QCoro::Task<> PeerProfileState::saveNow(QString name, QString phone, QString username,
                                        QString failureText) {
    QPointer<PeerProfileState> self(this);
    bool saved = false;
    try {
        saved = co_await SaveToPhoneContacts::launch(name, phone, username);
    } catch (...) {
        // An exception and a plain false are treated alike, and both take the fallback below.
        saved = false;
    }
    if (!self) co_return;
    // Released before changed(), since listeners read isBusy() in answer to it. When nothing was
    // saved, the caller's failure text goes out and the number is put on the clipboard.
    busy_ = false;
    emit changed();
    if (saved) co_return;
    emit message(failureText);
    co_await platform::Clipboard::instance().setText(phone);
}

void PeerProfileState::block() {
    if (busy_ || !user_) return;
    busy_ = true;
    emit changed();
    const QString name = user_->displayName.isEmpty() ? user_->phoneE164 : user_->displayName;
    base::runDetached(blockNow(name), QStringLiteral("[peer] block "));
}

void PeerProfileState::unblock() {
    if (busy_ || !user_) return;
    busy_ = true;
    emit changed();
    const QString name = user_->displayName.isEmpty() ? user_->phoneE164 : user_->displayName;
    base::runDetached(unblockNow(name), QStringLiteral("[peer] unblock "));
}

QCoro::Task<> PeerProfileState::unblockNow(QString name) {
    QPointer<PeerProfileState> self(this);
    try {
        co_await BlocksRepo::instance().unblock(uid_);
    } catch (const std::exception& e) {
        if (!self) co_return;
        // A failure releases busy_ so that the action can be tried again, and leaves blocked_ as
        // it was.
        busy_ = false;
        emit changed();
        emit message(failureText(FailedAction::Unblock, e));
        co_return;
    }
    if (!self) co_return;
    busy_ = false;
    // Once this is false, a later list that agrees is filtered out in start() and sends no second
    // changed().
    blocked_ = false;  // before the block list's own snapshot comes round
    emit changed();
    emit message(QStringLiteral("Unblocked ") + name);
}

QCoro::Task<> PeerProfileState::blockNow(QString name) {
    QPointer<PeerProfileState> self(this);
    try {
        co_await ChatsRepo::instance().blockUser(uid_);
    } catch (const std::exception& e) {
        if (!self) co_return;
        busy_ = false;
        emit changed();
        emit message(failureText(FailedAction::Block, e));
        co_return;
    }
    // Success sends blocked() alone: busy_ stays set, so further actions are refused, and blocked_
    // is left for the block list watch to update.
    if (self) emit blocked(name);
}
