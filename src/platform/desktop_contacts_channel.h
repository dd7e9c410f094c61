#pragma once

#include "platform/contacts_channel.h"

namespace platform {

// No shell-side helper exists on this desktop: the channel answers false, so callers
// take their vCard path.
class DesktopContactsChannel final : public ContactsChannel {
public:
    QCoro::Task<bool> createNewContact(QString name, QString phone) override;
};

}  // namespace platform
