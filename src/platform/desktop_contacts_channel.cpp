/*
 * Answers false to each request for a new contact, ignoring the arguments.
 */
#include "platform/desktop_contacts_channel.h"

namespace platform {

QCoro::Task<bool> DesktopContactsChannel::createNewContact(QString name, QString phone) {
    co_return false;
}

}  // namespace platform
