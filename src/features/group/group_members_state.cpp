/*
 * Turns two live subscriptions, the group's member documents and its chat document, into row data,
 * header text and menu entries. Each member snapshot replaces the list, recomputes the viewer's
 * admin flag and starts lookups for users not asked for before; changed() then tells listeners to
 * read the getters again. Actions go the other way: a repository task is awaited and an exception
 * becomes a notice and a false result. Actions do not edit the member list themselves, so their
 * effect appears once a subscription delivers new data.
 */
#include "features/group/group_members_state.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/contacts/contact_book.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/storage_repo.h"
#include "core/firestore/users_repo.h"

namespace {

constexpr auto kHour = std::chrono::hours(1);
constexpr auto kDay = std::chrono::hours(24);

// The locale is fixed so the text has the same form on every system: 17:05 local time gives "5:05
// PM". Only the time of day is kept, without the date.
QString endTimeText(const base::DateTime& t) {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(t.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

}  // namespace

GroupMembersState::GroupMembersState(QString chatId, QString title, QObject* parent)
    : QObject(parent),
      chatId_(std::move(chatId)),
      title_(std::move(title)),
      chats_(ChatsRepo::instance()),
      users_(UsersRepo::instance()),
      storage_(StorageRepo::instance()),
      book_(ContactBook::instance()) {}

GroupMembersState::~GroupMembersState() = default;

// The uid is read before subscribing because onMembers looks up the viewer's own document with it
// to set the admin flag. With no signed-in user it is an empty string.
void GroupMembersState::start() {
    myUid_ = users_.currentUid().value_or(QString());
    membersSub_ = chats_.watchGroupMembers(chatId_).listen(
        [this](const QList<FsGroupMember>& members) { onMembers(members); },
        [this](std::exception_ptr e) { emit notice(failureWords(e)); });
    // An error on this stream is dropped: chat_ keeps its last value, and groupName() answers
    // "Group" if no chat ever arrived. An error on the member stream is shown as a notice.
    chatSub_ = chats_.watchChat(chatId_).listen(
        [this](const std::optional<FsChat>& chat) {
            chat_ = chat;
            emit changed();
        },
        [](std::exception_ptr) {});
}

// members_ is replaced before the admin check, since member() searches that list. The flag is
// recomputed on each snapshot, so a viewer who loses the role, or whose document disappears, stops
// being an admin here at once. An empty list still counts as loaded.
void GroupMembersState::onMembers(const QList<FsGroupMember>& members) {
    members_ = sorted(members);
    loaded_ = true;
    const auto mine = member(myUid_);
    amAdmin_ = mine && mine->isAdmin();
    QStringList missing;
    for (const FsGroupMember& m : members_) {
        // The uid is marked before its lookup starts, so a second snapshot arriving meanwhile does
        // not ask for it again. A uid whose lookup failed stays marked too.
        if (!asked_.contains(m.uid)) {
            asked_.insert(m.uid);
            missing.append(m.uid);
        }
    }
    // The lookups are not awaited, so the member list is announced without waiting for names;
    // fetchUsers signals again when it has finished.
    if (!missing.isEmpty())
        base::runDetached(fetchUsers(missing), QStringLiteral("[group-members] "));
    emit changed();
}

// The list is taken by value because the coroutine outlives the onMembers call that started it.
// The page may close during an await, so self is tested after each one before a member is touched.
QCoro::Task<> GroupMembersState::fetchUsers(QStringList uids) {
    QPointer<GroupMembersState> self(this);
    UsersRepo* users = &users_;
    for (const QString& uid : uids) {
        std::optional<FsUser> user;
        try {
            user = co_await users->fetchById(uid);
        } catch (const std::exception&) {
            // An unknown member is labelled "…".
        }
        if (!self) co_return;
        if (user) userRecords_.insert(uid, *user);
    }
    // One signal covers the whole batch: five new members mean five lookups, one after the other,
    // and a single refresh from here.
    emit changed();
}

// The uid as second key makes the order independent of how the documents arrive: member "a", admin
// "z", admin "b" become b, z, a.
QList<FsGroupMember> GroupMembersState::sorted(QList<FsGroupMember> members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const FsGroupMember& a, const FsGroupMember& b) {
                         if (a.isAdmin() != b.isAdmin()) return a.isAdmin();
                         return a.uid < b.uid;
                     });
    return members;
}

// Returns a copy, so the result stays valid when the next snapshot replaces members_.
std::optional<FsGroupMember> GroupMembersState::member(const QString& uid) const {
    for (const FsGroupMember& m : members_) {
        if (m.uid == uid) return m;
    }
    return std::nullopt;
}

// One clock reading serves all rows, so pauses are judged against the same moment. Nothing is
// cached: each call builds the list from the current members and user records.
QList<MemberRowData> GroupMembersState::rows() const {
    const base::DateTime now = base::Clock::instance().now();
    QList<MemberRowData> out;
    out.reserve(members_.size());
    for (const FsGroupMember& m : members_) {
        MemberRowData row;
        row.uid = m.uid;
        row.mine = m.uid == myUid_;
        row.admin = m.isAdmin();
        // The end time is dereferenced just below, which relies on isPausedAt being true only for
        // a member that has one.
        row.paused = m.isPausedAt(now);
        if (row.paused)
            row.pausedUntilText = QStringLiteral("until ") + endTimeText(*m.pausedUntil);
        // While paused the end time stands where the "more" icon was; the menu still opens,
        // so that an admin can unpause and the member can leave.
        row.opensMenu = amAdmin_ || row.mine;
        const auto user = userRecords_.constFind(m.uid);
        if (user != userRecords_.constEnd()) {
            // The label falls through from the contact book's name to the number, then to "@" and
            // the username, and last to "…". Without a contact name the number is both label and
            // subtitle; with no number and the username "anna" the label is "@anna".
            row.label = book_.nameFor(user->phoneE164).value_or(QString());
            if (row.label.isEmpty()) row.label = user->phoneE164;
            if (row.label.isEmpty() && !user->username.isEmpty()) row.label = u'@' + user->username;
            if (!user->phoneE164.isEmpty()) row.subtitle = user->phoneE164;
            row.avatarUrl = user->avatarUrl;
        }
        if (row.label.isEmpty()) row.label = QStringLiteral("…");
        out.append(row);
    }
    return out;
}

// Reads the live chat, not the title given to the constructor. A name of spaces only counts as
// empty.
QString GroupMembersState::groupName() const {
    const QString name = chat_ ? chat_->title.value_or(QString()).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Group") : name;
}

// No chat yet, no URL and a blank URL all give nullopt, so callers have a single "no photo" case.
std::optional<QString> GroupMembersState::avatarUrl() const {
    if (!chat_ || !chat_->avatarUrl) return std::nullopt;
    const QString url = chat_->avatarUrl->trimmed();
    if (url.isEmpty()) return std::nullopt;
    return url;
}

// Paused members still count: five documents with one banned and one paused give 4.
int GroupMembersState::memberCount() const {
    return int(std::count_if(members_.begin(), members_.end(),
                             [](const FsGroupMember& m) { return !m.isBanned(); }));
}

QString GroupMembersState::hintText() const {
    return amAdmin_
               ? QStringLiteral(
                     "You're a group admin. Long-press any row to remove, pause, block, or change "
                     "roles. Tap the photo to update.")
               : QStringLiteral("Long-press your own row to leave the group.");
}

// The order of the checks decides the result. The viewer's own row comes first, so even an admin
// gets only Leave there. For others an admin sees, on an ordinary member, MakeAdmin, PauseHour,
// PauseDay, Remove and Block, and on another admin RemoveAdmin, Remove and Block.
QList<MemberAction> GroupMembersState::menuFor(const FsGroupMember& member, bool mine,
                                               bool iAmAdmin, const base::DateTime& now) {
    if (mine) return {MemberAction::Leave};
    if (!iAmAdmin) return {};
    // A banned user is no member: no role for them, only the document's removal; an admin's
    // re-add lifts the ban.
    if (member.isBanned()) return {MemberAction::Remove};
    QList<MemberAction> out;
    out.append(member.isAdmin() ? MemberAction::RemoveAdmin : MemberAction::MakeAdmin);
    // A pause would replace an admin's role, so admins are never paused.
    if (!member.isAdmin()) {
        if (member.isPausedAt(now)) {
            out.append(MemberAction::Unpause);
        } else {
            out.append({MemberAction::PauseHour, MemberAction::PauseDay});
        }
    }
    out.append({MemberAction::Remove, MemberAction::Block});
    return out;
}

// The switch has no default, so a compiler can warn when a new action lacks a label; the empty
// string after it covers values outside the enum.
QString GroupMembersState::actionLabel(MemberAction action) {
    switch (action) {
        case MemberAction::RemoveAdmin:
            return QStringLiteral("Remove admin");
        case MemberAction::MakeAdmin:
            return QStringLiteral("Make admin");
        case MemberAction::Unpause:
            return QStringLiteral("Unpause posting");
        case MemberAction::PauseHour:
            return QStringLiteral("Pause posting · 1 hour");
        case MemberAction::PauseDay:
            return QStringLiteral("Pause posting · 24 hours");
        case MemberAction::Remove:
            return QStringLiteral("Remove from group");
        case MemberAction::Block:
            return QStringLiteral("Block from group");
        case MemberAction::Leave:
            return QStringLiteral("Leave this group");
    }
    return {};
}

// The shared path of the actions that need one repository call. The failure text lives in the
// coroutine's own frame, so the result can still be returned after the page has closed; only the
// notice needs the object and is skipped then.
QCoro::Task<bool> GroupMembersState::attempt(QCoro::Task<> work, QString failurePrefix) {
    QPointer<GroupMembersState> self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(work);
    } catch (const std::exception& e) {
        failure = failureWords(FailedAction::GroupSettings, e);
    }
    if (!self) co_return !failure;
    if (failure) emit notice(failurePrefix + *failure);
    co_return !failure;
}

// Maps a menu entry to one repository call. Leave passes no uid, since it concerns the viewer.
QCoro::Task<bool> GroupMembersState::run(MemberAction action, QString uid) {
    const base::DateTime now = base::Clock::instance().now();
    switch (action) {
        case MemberAction::MakeAdmin:
            co_return co_await attempt(chats_.setMemberRole(chatId_, uid, FsGroupMember::kAdmin),
                                       QStringLiteral("Couldn't make admin: "));
        case MemberAction::RemoveAdmin:
            co_return co_await attempt(chats_.setMemberRole(chatId_, uid, FsGroupMember::kMember),
                                       QStringLiteral("Couldn't remove admin: "));
        // Pausing is itself a role, so ending a pause writes the plain member role, the same write
        // as removing an admin; only the failure prefix differs.
        case MemberAction::Unpause:
            co_return co_await attempt(chats_.setMemberRole(chatId_, uid, FsGroupMember::kMember),
                                       QStringLiteral("Couldn't unpause: "));
        // An absolute end time is stored, not a duration: one hour chosen at 14:10 writes 15:10.
        case MemberAction::PauseHour:
        case MemberAction::PauseDay:
            co_return co_await attempt(chats_.setMemberRole(chatId_, uid, FsGroupMember::kPaused,
                                                            now + (action == MemberAction::PauseHour
                                                                       ? base::Micros(kHour)
                                                                       : base::Micros(kDay))),
                                       QStringLiteral("Couldn't pause: "));
        case MemberAction::Remove:
            co_return co_await attempt(chats_.removeMember(chatId_, uid),
                                       QStringLiteral("Couldn't remove member: "));
        case MemberAction::Block:
            co_return co_await attempt(chats_.banMember(chatId_, uid),
                                       QStringLiteral("Couldn't block member: "));
        case MemberAction::Leave:
            co_return co_await attempt(chats_.leaveGroup(chatId_),
                                       QStringLiteral("Couldn't leave the group: "));
    }
    co_return false;
}

QCoro::Task<bool> GroupMembersState::deleteGroup() {
    co_return co_await attempt(chats_.deleteGroup(chatId_),
                               QStringLiteral("Couldn't delete group: "));
}

// False also means that there was nothing to write, and then no notice is sent: " Ward 3 " typed
// over "Ward 3" ends here. The comparison uses the stored title, not groupName(), so "Group" typed
// for an unnamed group is written.
QCoro::Task<bool> GroupMembersState::rename(QString typed) {
    const QString name = typed.trimmed();
    const QString current = chat_ ? chat_->title.value_or(QString()).trimmed() : QString();
    if (name.isEmpty() || name == current) co_return false;
    co_return co_await attempt(chats_.updateGroup(chatId_, name),
                               QStringLiteral("Couldn't rename group: "));
}

// The repositories and the chat id are copied to locals because the page may close between the two
// awaits. The second step then still runs and stores the uploaded photo's URL without touching
// this object.
QCoro::Task<bool> GroupMembersState::changePhoto(QString file) {
    QPointer<GroupMembersState> self(this);
    uploading_ = true;
    emit changed();
    StorageRepo* storage = &storage_;
    ChatsRepo* chats = &chats_;
    const QString chatId = chatId_;
    std::optional<QString> failure;
    try {
        // Both steps share one try: if the upload throws, the group document is not written.
        const StorageUploadResult uploaded = co_await storage->uploadGroupAvatar(chatId, file);
        co_await chats->updateGroup(chatId, std::nullopt, uploaded.downloadUrl);
    } catch (const std::exception& e) {
        failure = failureWords(FailedAction::GroupSettings, e);
    }
    if (!self) co_return !failure;
    // Cleared after success and failure alike, and before the signals, so listeners that read
    // isUploading() see false.
    uploading_ = false;
    if (failure) emit notice(QStringLiteral("Couldn't update group photo: ") + *failure);
    emit changed();
    co_return !failure;
}
