#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QWidget>

#include "features/group/group_members_state.h"

class GroupHeaderView;
class MemberRowView;
class QAbstractButton;
class QStackedLayout;
class QVBoxLayout;

namespace ui {
class AppBar;
}

// The group's members page: the header with name and photo, the members with their roles,
// and for an admin the add, role, pause, removal, block and delete actions; anyone leaves
// from their own row. Every confirmed action is awaited and a refusal is shown. Its logic
// is GroupMembersState's.
class GroupMembersScreen final : public QWidget {
    Q_OBJECT
public:
    GroupMembersScreen(QString chatId, QString title, QWidget* parent = nullptr);

    [[nodiscard]] GroupMembersState& state() const { return *state_; }
    [[nodiscard]] ui::AppBar* appBar() const { return appBar_; }
    [[nodiscard]] GroupHeaderView* header() const { return header_; }
    [[nodiscard]] QList<MemberRowView*> rowViews() const;
    [[nodiscard]] QAbstractButton* addButton() const { return fab_; }
    [[nodiscard]] QAbstractButton* deleteButton() const { return delete_; }

    // The flows behind the page's buttons, awaitable for tests.
    [[nodiscard]] QCoro::Task<> openMenu(QString uid);
    [[nodiscard]] QCoro::Task<> act(MemberAction action, QString uid);
    [[nodiscard]] QCoro::Task<> confirmDeleteGroup();
    [[nodiscard]] QCoro::Task<> editTitle();
    [[nodiscard]] QCoro::Task<> pickAndUploadAvatar();
    void openAddMembers();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeFab();

    GroupMembersState* state_;
    ui::AppBar* appBar_;
    QAbstractButton* addAction_;
    QAbstractButton* delete_;
    QStackedLayout* body_;
    GroupHeaderView* header_;
    QVBoxLayout* rows_;
    QHash<QString, MemberRowView*> rowsByUid_;
    QAbstractButton* fab_;
    int orderHolds_ = 0;  // menus open (with their actions)
};
