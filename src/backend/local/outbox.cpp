/*
 * Keeps messages as one JSON object per line, appended at the end and parsed back from the file on
 * each read, with nothing held in memory between calls.
 */
#include "backend/local/outbox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/clock.h"
#include "base/log.h"

namespace backend::local {

Outbox::Outbox(const QString& backendFolder)
    : file_(backendFolder + QStringLiteral("/outbox.jsonl")) {}

void Outbox::append(const QString& kind, const QString& to, const QString& text) {
    QFile f(file_);
    // Asked before the open, which creates the file; asked later, it would be false and the
    // permissions would never be narrowed.
    const bool isNew = !f.exists();
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) {
        base::log(
            QStringLiteral("[outbox] cannot write %1: %2 to %3 is lost").arg(file_, kind, to));
        return;
    }
    if (isNew) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonObject o;
    o.insert(QStringLiteral("at"), base::Clock::instance().now().toIsoString());
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("to"), to);
    o.insert(QStringLiteral("text"), text);
    // Compact JSON escapes line breaks in the text, so a message stays on one line and readLine
    // gets it whole.
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

QList<Outbox::Message> Outbox::messages() const {
    QList<Message> out;
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
        // A line that does not parse gives an empty object and is passed over; the messages after
        // it are still read.
        if (o.isEmpty()) continue;
        out.append(Message{base::DateTime::fromIsoString(o.value(QLatin1String("at")).toString()),
                           o.value(QLatin1String("kind")).toString(),
                           o.value(QLatin1String("to")).toString(),
                           o.value(QLatin1String("text")).toString()});
    }
    return out;
}

}  // namespace backend::local
