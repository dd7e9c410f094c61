#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "core/firestore/fs_user.h"

// What the first step of a new group hands to the second.
struct GroupDraft final {
    QString name;         // trimmed, not empty
    QString description;  // trimmed, may be empty
    bool approvalRequired = false;
    bool onlyAdminsCanMessage = false;
    bool onlyAdminsCanAddMembers = true;

    friend bool operator==(const GroupDraft&, const GroupDraft&) = default;
};

// The new-group form and the two pickers that fill groups: the form's values and its
// "Next" check, the creation with the first members, and the adding to an existing group
// with the ids of its present members. Owned by the page that shows it.
class NewGroupState final : public QObject {
    Q_OBJECT
public:
    explicit NewGroupState(QObject* parent = nullptr);

    void setName(const QString& name) { name_ = name; }
    void setDescription(const QString& description) { description_ = description; }
    void setApprovalRequired(bool on) { draft_.approvalRequired = on; }
    void setOnlyAdminsCanMessage(bool on) { draft_.onlyAdminsCanMessage = on; }
    void setOnlyAdminsCanAddMembers(bool on) { draft_.onlyAdminsCanAddMembers = on; }
    [[nodiscard]] const GroupDraft& flags() const { return draft_; }

    // The draft for the second step; none (and the reason as a notice) with a blank name.
    [[nodiscard]] std::optional<GroupDraft> next();

    // Creates the group with the chosen users; the "/chat" extra of its conversation.
    [[nodiscard]] static QCoro::Task<QVariantMap> create(GroupDraft draft, QList<FsUser> chosen);
    // The ids in the group now (an unreadable chat counts as none).
    [[nodiscard]] static QCoro::Task<QSet<QString>> presentMembers(QString chatId);
    // Adds the chosen users; the snack bar text ("Added 2 members").
    [[nodiscard]] static QCoro::Task<QString> add(QString chatId, QList<FsUser> chosen);
    [[nodiscard]] static QString addedText(int chosen);

signals:
    void notice(const QString& text);

private:
    QString name_;
    QString description_;
    GroupDraft draft_;
};
