/*
 * Reports contacts as denied on a computer without a phone book: both permission calls answer so,
 * and reading or picking throws.
 */
#include "platform/desktop_contacts_provider.h"

#include "platform/platform_errors.h"

namespace platform {
namespace {

constexpr char kNoPhoneBook[] = "This computer has no phone book to read contacts from";

}  // namespace

QCoro::Task<ContactsPermission> DesktopContactsProvider::permissionStatus() {
    co_return ContactsPermission::denied;
}

QCoro::Task<ContactsPermission> DesktopContactsProvider::requestPermission() {
    co_return ContactsPermission::denied;
}

QCoro::Task<QList<DeviceContact>> DesktopContactsProvider::allContacts() {
    throw PermissionDeniedError(QString::fromLatin1(kNoPhoneBook));
    // Never reached, but it makes this a coroutine, so the error arrives through the task.
    co_return {};
}

QCoro::Task<std::optional<DeviceContact>> DesktopContactsProvider::pickContact() {
    throw PermissionDeniedError(QString::fromLatin1(kNoPhoneBook));
    co_return std::nullopt;
}

}  // namespace platform
