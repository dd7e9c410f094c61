#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "core/firestore/fs_call.h"

class ContactPickerScreen;

// The calls tab's new-call page: the colleague picker for one person, then voice or video,
// then the ringing call in the room screen in its place.
class NewCallPicker final : public QWidget {
    Q_OBJECT
public:
    explicit NewCallPicker(QWidget* parent = nullptr);

    [[nodiscard]] ContactPickerScreen* picker() const { return picker_; }

    // The sheet that asks for the kind of call; none when it is closed without a choice.
    [[nodiscard]] static QCoro::Task<std::optional<CallType>> pickType(QWidget* context,
                                                                       QString name);

private:
    ContactPickerScreen* picker_;
};
