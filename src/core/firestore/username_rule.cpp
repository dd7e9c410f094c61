#include "core/firestore/username_rule.h"

#include <QRegularExpression>

bool isValidUsername(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{3,24}$"));
    return pattern.match(name).hasMatch();
}
