#pragma once

#include "platform/contacts_provider.h"

namespace platform {

// This desktop keeps no phone book for the program: access reads as denied and the
// reads fail with that.
class DesktopContactsProvider final : public ContactsProvider {
public:
    [[nodiscard]] bool hasPhoneBook() const override { return false; }
    QCoro::Task<ContactsPermission> permissionStatus() override;
    QCoro::Task<ContactsPermission> requestPermission() override;
    QCoro::Task<QList<DeviceContact>> allContacts() override;
    QCoro::Task<std::optional<DeviceContact>> pickContact() override;
};

}  // namespace platform
