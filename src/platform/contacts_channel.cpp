#include "platform/contacts_channel.h"

#include "base/environment.h"

namespace platform {

ContactsChannel& ContactsChannel::instance() {
    return base::Environment::current().get<ContactsChannel>();
}

}  // namespace platform
