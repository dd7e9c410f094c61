#pragma once

#include <QList>
#include <QString>

#include "base/date_time.h"

namespace backend::local {

// The embedded backend's stand-in for SMS and mail: messages land in a file of the backend
// folder that only the OS user can read, where the companion tool shows them. One-time
// codes go there and nowhere else (never to the log).
class Outbox final {
public:
    struct Message {
        base::DateTime at;
        QString kind;  // "sms" or "mail"
        QString to;
        QString text;
    };

    explicit Outbox(const QString& backendFolder);

    void append(const QString& kind, const QString& to, const QString& text);
    [[nodiscard]] QList<Message> messages() const;
    [[nodiscard]] const QString& file() const { return file_; }

private:
    QString file_;
};

}  // namespace backend::local
