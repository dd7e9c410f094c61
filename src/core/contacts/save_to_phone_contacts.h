#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

// Puts a colleague into the device's phone book: through the program's native contacts
// channel when it can create the contact, otherwise as a contact card file opened in the
// desktop's default contacts application.
class SaveToPhoneContacts final {
public:
    SaveToPhoneContacts() = delete;

    // True when the channel created the contact or the card was opened; never fails.
    [[nodiscard]] static QCoro::Task<bool> launch(QString name, QString phone,
                                                  QString username = {});

    // The card's text and the name of its file; every field escaped so that a name can add
    // no field or line of its own.
    [[nodiscard]] static QString buildVcard(const QString& name, const QString& phone,
                                            const QString& username);
    [[nodiscard]] static QString slug(const QString& text);
    // A vCard 3.0 text value: backslash, comma and semicolon escaped, each line break (CR LF,
    // CR or LF) written as "\n".
    [[nodiscard]] static QString escape(const QString& text);
};
