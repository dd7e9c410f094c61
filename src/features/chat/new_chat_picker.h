#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include "core/firestore/fs_user.h"

class ContactPickerScreen;

// The home screen's new-chat page: the colleague picker for one person, replaced by the
// direct chat with the chosen colleague.
class NewChatPicker final : public QWidget {
    Q_OBJECT
public:
    explicit NewChatPicker(QWidget* parent = nullptr);

    [[nodiscard]] ContactPickerScreen* picker() const { return picker_; }

    // The "/chat" extra for a colleague: the direct chat (made when there is none) titled
    // with the display name, or the phone number without one.
    [[nodiscard]] static QCoro::Task<QVariantMap> chatWith(FsUser user);

private:
    ContactPickerScreen* picker_;
};
