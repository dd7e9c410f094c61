#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "features/group/new_group_state.h"

class ContactPickerScreen;

// The second step of a new group: the colleague picker for the first members; "Create
// with" makes the group and opens its conversation in place of both steps.
class GroupAddMembersScreen final : public QWidget {
    Q_OBJECT
public:
    explicit GroupAddMembersScreen(GroupDraft draft, QWidget* parent = nullptr);

    [[nodiscard]] const GroupDraft& draft() const { return draft_; }
    [[nodiscard]] ContactPickerScreen* picker() const { return picker_; }

    // "Create with": makes the group, then opens its conversation in place of both steps,
    // with the keys typed next going to its composer. A failure is shown on `page` and
    // reaches the caller.
    static QCoro::Task<> createAndOpen(QPointer<QWidget> page, GroupDraft draft,
                                       QList<FsUser> chosen);

private:
    const GroupDraft draft_;
    ContactPickerScreen* picker_;
};
