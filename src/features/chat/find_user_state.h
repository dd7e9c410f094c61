#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include "core/firestore/fs_user.h"

class CallsRepo;
class ChatsRepo;
class ContactBook;
class ContactsTabState;
class PhoneTabState;
class UsernameTabState;

// The find-user screen without widgets: its three tabs and what a found colleague's card
// does (open the direct chat, ring them). Owned by FindUserScreen; results that arrive after
// it went are dropped.
class FindUserState final : public QObject {
    Q_OBJECT
public:
    explicit FindUserState(QObject* parent = nullptr);

    [[nodiscard]] UsernameTabState& usernameTab() const { return *username_; }
    [[nodiscard]] PhoneTabState& phoneTab() const { return *phone_; }
    [[nodiscard]] ContactsTabState& contactsTab() const { return *contacts_; }

    void openChat(const FsUser& user);
    void placeVoiceCall(const FsUser& user);

    // The card's title and subtitle.
    [[nodiscard]] static QString cardTitle(const FsUser& user);
    [[nodiscard]] static QString cardSubtitle(const FsUser& user);

signals:
    // A route for the screen to push.
    void navigate(const QString& location, const QVariant& extra);
    void notice(const QString& text);

private:
    [[nodiscard]] QCoro::Task<> open(FsUser user);
    [[nodiscard]] QCoro::Task<> call(FsUser user);

    ChatsRepo& chats_;
    CallsRepo& calls_;
    ContactBook& book_;
    UsernameTabState* username_;
    PhoneTabState* phone_;
    ContactsTabState* contacts_;
};
