/*
 * Answers contact queries from values set beforehand. The permission and the outcome of a request
 * both start as denied, so allContacts() throws until a test changes them. Status failures hit the
 * two permission calls and read failures hit allContacts(); each stays until it is replaced.
 */
#pragma once

#include <exception>

#include "platform/contacts_provider.h"

namespace platform {

// A scripted phone book.
class FakeContactsProvider final : public ContactsProvider {
public:
    [[nodiscard]] bool hasPhoneBook() const override { return hasPhoneBook_; }
    QCoro::Task<ContactsPermission> permissionStatus() override;
    QCoro::Task<ContactsPermission> requestPermission() override;
    QCoro::Task<QList<DeviceContact>> allContacts() override;
    QCoro::Task<std::optional<DeviceContact>> pickContact() override;

    // Sets the status now and the one requestPermission() moves to: (denied, granted) plays a user
    // who agrees when asked.
    void setPermission(ContactsPermission now, ContactsPermission afterRequest) {
        permission_ = now;
        afterRequest_ = afterRequest;
    }
    // A failure of the status question itself (a platform that cannot tell).
    void setStatusFailure(std::exception_ptr error) { statusFailure_ = std::move(error); }
    void setContacts(QList<DeviceContact> contacts) { contacts_ = std::move(contacts); }
    void setReadFailure(std::exception_ptr error) { readFailure_ = std::move(error); }
    // Given to every later pick, not used up by the first.
    void setPicked(std::optional<DeviceContact> contact) { picked_ = std::move(contact); }
    // Changes just what hasPhoneBook() reports; the other calls do not look at it.
    void setHasPhoneBook(bool has) { hasPhoneBook_ = has; }
    [[nodiscard]] int requestCount() const { return requests_; }

private:
    ContactsPermission permission_ = ContactsPermission::denied;
    ContactsPermission afterRequest_ = ContactsPermission::denied;
    std::exception_ptr statusFailure_;
    std::exception_ptr readFailure_;
    QList<DeviceContact> contacts_;
    std::optional<DeviceContact> picked_;
    int requests_ = 0;
    bool hasPhoneBook_ = true;
};

}  // namespace platform
