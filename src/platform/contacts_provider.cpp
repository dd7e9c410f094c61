#include "platform/contacts_provider.h"

#include "base/environment.h"

namespace platform {

QString contactsPermissionName(ContactsPermission permission) {
    switch (permission) {
        case ContactsPermission::granted:
            return QStringLiteral("granted");
        case ContactsPermission::denied:
            return QStringLiteral("denied");
        case ContactsPermission::permanentlyDenied:
            return QStringLiteral("permanentlyDenied");
        case ContactsPermission::restricted:
            return QStringLiteral("restricted");
        case ContactsPermission::limited:
            return QStringLiteral("limited");
    }
    return {};
}

ContactsProvider& ContactsProvider::instance() {
    return base::Environment::current().get<ContactsProvider>();
}

}  // namespace platform
