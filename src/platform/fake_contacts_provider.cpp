/*
 * Replays the permissions, contacts and failures set by a test. A permission request moves the
 * permission to its prepared outcome, which then decides whether allContacts() may read.
 */
#include "platform/fake_contacts_provider.h"

#include <utility>

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<ContactsPermission> FakeContactsProvider::permissionStatus() {
    if (statusFailure_) std::rethrow_exception(statusFailure_);
    co_return permission_;
}

QCoro::Task<ContactsPermission> FakeContactsProvider::requestPermission() {
    if (statusFailure_) std::rethrow_exception(statusFailure_);
    // Counted after the failure check, so requestCount() leaves out requests that threw.
    ++requests_;
    permission_ = afterRequest_;
    co_return permission_;
}

QCoro::Task<QList<DeviceContact>> FakeContactsProvider::allContacts() {
    if (permission_ != ContactsPermission::granted) {
        throw PermissionDeniedError(QStringLiteral("Contacts permission not granted (fake)"));
    }
    // Checked after the permission, so without a grant the caller sees the permission error
    // instead.
    if (readFailure_) std::rethrow_exception(readFailure_);
    co_return std::as_const(contacts_);
}

QCoro::Task<std::optional<DeviceContact>> FakeContactsProvider::pickContact() {
    co_return std::as_const(picked_);
}

}  // namespace platform
