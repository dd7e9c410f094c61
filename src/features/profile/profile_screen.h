#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class ChatAvatar;
class ProfileState;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class BusyIndicator;

// My own profile page: the avatar with its camera mark, and the rows of name, username,
// about, institution and phone from my live record; a tap on an editable row opens its
// dialog, a tap on the avatar changes the photo. The app bar's QR action opens my card.
class ProfileScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget* parent = nullptr);

    [[nodiscard]] ProfileState& state() { return *state_; }

private:
    void sync();
    QCoro::Task<> edit(int field);
    QCoro::Task<> chooseAvatarSource();

    ProfileState* state_;
    QStackedLayout* stack_;
    QWidget* body_;
    QVBoxLayout* rows_;
    ChatAvatar* avatar_;
    BusyIndicator* uploading_;
};
