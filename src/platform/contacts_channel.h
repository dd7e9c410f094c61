#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace platform {

// The program's native channel "zelqo/contacts": a shell-side helper that creates a
// contact in the device's phone book.
class ContactsChannel {
public:
    static constexpr char kName[] = "zelqo/contacts";
    static constexpr char kCreateNewContact[] = "createNewContact";

    virtual ~ContactsChannel() = default;

    [[nodiscard]] static ContactsChannel& instance();

    // "createNewContact" with "name" and "phone": true when the contact was created.
    virtual QCoro::Task<bool> createNewContact(QString name, QString phone) = 0;
};

}  // namespace platform
