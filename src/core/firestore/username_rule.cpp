#include "core/firestore/username_rule.h"

#include <QRegularExpression>

QString UsernameRule::normalized(const QString& typed) {
    return typed.trimmed().toLower();
}

bool UsernameRule::isValid(const QString& typed) {
    return problemWith(typed).isEmpty();
}

QString UsernameRule::problemWith(const QString& typed) {
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]+$"));
    const QString name = normalized(typed);
    if (name.size() < kMinLength) return QStringLiteral("At least 3 characters");
    if (name.size() > kMaxLength) return QStringLiteral("At most 24 characters");
    if (!allowed.match(name).hasMatch()) return QStringLiteral("Only a-z, 0-9, _");
    return QString();
}
