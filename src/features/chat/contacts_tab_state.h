#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "core/firestore/fs_user.h"

class UsersRepo;

namespace platform {
class ContactsProvider;
}

// The find-user screen's contacts tab: one contact from the system's picker, its first
// number brought into E.164 form and looked up. Where the computer has no phone book the
// picker's failure is what the tab shows.
class ContactsTabState final : public QObject {
    Q_OBJECT
public:
    explicit ContactsTabState(QObject* parent = nullptr);

    void pickContact();
    void invite();

    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const std::optional<FsUser>& found() const { return found_; }
    [[nodiscard]] const std::optional<QString>& number() const { return number_; }
    [[nodiscard]] const std::optional<QString>& contactName() const { return contactName_; }
    [[nodiscard]] const std::optional<QString>& message() const { return message_; }

signals:
    void changed();
    void notice(const QString& text);

private:
    [[nodiscard]] QCoro::Task<> pick();
    [[nodiscard]] QCoro::Task<> sendInvite(QString number, QString name);

    UsersRepo& users_;
    platform::ContactsProvider& contacts_;
    bool busy_ = false;
    std::optional<FsUser> found_;
    std::optional<QString> number_;
    std::optional<QString> contactName_;
    std::optional<QString> message_;
};
