/*
 * Counts a trimmed name in grapheme clusters and words the refusal of one past the limit.
 */
#include "core/firestore/display_name_rule.h"

#include <QTextBoundaryFinder>

int DisplayNameRule::lengthOf(const QString& typed) {
    const QString name = typed.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // An empty name has no boundary past 0, so it counts 0.
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

QString DisplayNameRule::problemWith(const QString& typed) {
    const int length = lengthOf(typed);
    if (length <= kMaxLength) return {};
    return QStringLiteral("A name can have at most %1 characters; this one has %2.")
        .arg(kMaxLength)
        .arg(length);
}
