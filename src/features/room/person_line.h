#pragma once

#include <QString>

// One line of the participants panel or of the waiting room.
struct PersonLine final {
    QString id;
    QString initial;
    QString name;
    QString secondLine;  // the waiting room's "@username"
    bool muted = false;
    bool operator==(const PersonLine&) const = default;

    // The first letter of a name without its leading "@", upper-cased; "?" when none is left.
    [[nodiscard]] static QString initialOf(const QString& name) {
        QString bare = name;
        if (bare.startsWith(u'@')) bare.remove(0, 1);
        return bare.isEmpty() ? QStringLiteral("?") : bare.left(1).toUpper();
    }
};
