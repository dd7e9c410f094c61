#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_group_member.h"
#include "core/firestore/fs_user.h"

class ChatsRepo;
class ContactBook;
class StorageRepo;
class UsersRepo;

// What a member's row shows.
struct MemberRowData final {
    QString uid;
    QString label;
    std::optional<QString> subtitle;
    std::optional<QString> avatarUrl;
    bool mine = false;
    bool admin = false;
    bool paused = false;
    QString pausedUntilText;  // "5:30 PM" while paused
    bool opensMenu = false;   // a tap or long press opens the row's menu (while paused too)

    friend bool operator==(const MemberRowData&, const MemberRowData&) = default;
};

// The entries of a member's menu.
enum class MemberAction {
    RemoveAdmin,
    MakeAdmin,
    Unpause,
    PauseHour,
    PauseDay,
    Remove,
    Block,
    Leave
};

// The group members page without widgets: the live member documents (admins first), the
// viewer's admin status, the group's name and photo, the members' user records, and every
// action of the page, each awaited with its failure reported as a notice. Owned by
// GroupMembersScreen.
class GroupMembersState final : public QObject {
    Q_OBJECT
public:
    GroupMembersState(QString chatId, QString title, QObject* parent = nullptr);
    ~GroupMembersState() override;

    void start();

    [[nodiscard]] const QString& chatId() const { return chatId_; }
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& myUid() const { return myUid_; }
    [[nodiscard]] bool isLoaded() const { return loaded_; }
    [[nodiscard]] bool amAdmin() const { return amAdmin_; }
    [[nodiscard]] const QList<FsGroupMember>& members() const { return members_; }
    [[nodiscard]] QList<MemberRowData> rows() const;
    [[nodiscard]] std::optional<FsGroupMember> member(const QString& uid) const;

    // --- the header
    [[nodiscard]] QString groupName() const;  // "Group" when empty
    [[nodiscard]] std::optional<QString> avatarUrl() const;
    // Members shown in the count: banned users keep a document but are not members.
    [[nodiscard]] int memberCount() const;
    [[nodiscard]] QString hintText() const;
    [[nodiscard]] bool isUploading() const { return uploading_; }

    // Admins first, then by user id.
    [[nodiscard]] static QList<FsGroupMember> sorted(QList<FsGroupMember> members);
    // The menu of a row for a viewer; empty when the row has none.
    [[nodiscard]] static QList<MemberAction> menuFor(const FsGroupMember& member, bool mine,
                                                     bool iAmAdmin, const base::DateTime& now);
    [[nodiscard]] static QString actionLabel(MemberAction action);
    // A menu entry's work; true when it was done, else the failure was reported.
    [[nodiscard]] QCoro::Task<bool> run(MemberAction action, QString uid);
    [[nodiscard]] QCoro::Task<bool> deleteGroup();
    // Writes a new name unless it is blank or unchanged.
    [[nodiscard]] QCoro::Task<bool> rename(QString typed);
    // Uploads a picked photo (already a JPEG of at most 1024 px) and stores its new URL.
    [[nodiscard]] QCoro::Task<bool> changePhoto(QString file);

signals:
    void changed();
    void notice(const QString& text);

private:
    void onMembers(const QList<FsGroupMember>& members);
    [[nodiscard]] QCoro::Task<> fetchUsers(QStringList uids);
    [[nodiscard]] QCoro::Task<bool> attempt(QCoro::Task<> work, QString failurePrefix);

    const QString chatId_;
    const QString title_;
    ChatsRepo& chats_;
    UsersRepo& users_;
    StorageRepo& storage_;
    ContactBook& book_;
    QString myUid_;
    base::Subscription membersSub_;
    base::Subscription chatSub_;
    bool loaded_ = false;
    bool amAdmin_ = false;
    bool uploading_ = false;
    QList<FsGroupMember> members_;
    std::optional<FsChat> chat_;
    QHash<QString, FsUser> userRecords_;
    QSet<QString> asked_;
};
