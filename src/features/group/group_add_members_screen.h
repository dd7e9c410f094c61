#pragma once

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

private:
    const GroupDraft draft_;
    ContactPickerScreen* picker_;
};
