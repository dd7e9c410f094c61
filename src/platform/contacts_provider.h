#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class ContactsPermission { granted, denied, permanentlyDenied, restricted, limited };

[[nodiscard]] QString contactsPermissionName(ContactsPermission permission);

struct DeviceContact {
    QString displayName;
    QStringList phones;

    bool operator==(const DeviceContact&) const = default;
};

// The device's own phone book.
class ContactsProvider {
public:
    virtual ~ContactsProvider() = default;

    [[nodiscard]] static ContactsProvider& instance();

    // Whether this computer keeps a phone book of its own to read. Where it has none (the
    // desktop) there is no permission to ask for either: the names come from the phone.
    [[nodiscard]] virtual bool hasPhoneBook() const { return true; }

    [[nodiscard]] virtual QCoro::Task<ContactsPermission> permissionStatus() = 0;
    virtual QCoro::Task<ContactsPermission> requestPermission() = 0;
    // Fails with PermissionDeniedError without the permission.
    virtual QCoro::Task<QList<DeviceContact>> allContacts() = 0;
    // The contact the user picked in the system's picker, or none when cancelled.
    virtual QCoro::Task<std::optional<DeviceContact>> pickContact() = 0;
};

}  // namespace platform
