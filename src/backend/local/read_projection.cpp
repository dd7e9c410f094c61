#include "backend/local/read_projection.h"

#include <QStringList>

#include "backend/local/field_reads.h"
#include "backend/local/rules.h"

namespace backend::local {
namespace {

// The owner's own lists of whom they hide from; nobody else reads them.
const QStringList kPrivateUserFields{QStringLiteral("statusPrivacyExcept"),
                                     QStringLiteral("statusPrivacyOnly"),
                                     QStringLiteral("lastSeenPrivacyExcept")};

bool lastSeenHidden(const Fields& user, const QString& reader) {
    const QString mode = textOf(user, QStringLiteral("lastSeenPrivacy"));
    if (mode == QLatin1String("nobody")) return true;
    return mode == QLatin1String("contacts_except") &&
           stringsOf(user, QStringLiteral("lastSeenPrivacyExcept")).contains(reader);
}

Fields projectUser(const QString& owner, const Fields& user, const QString& reader,
                   const ReadProjection::Lookup& lookup) {
    Fields out = user;
    for (const QString& key : kPrivateUserFields) out.remove(key);
    if (textOf(user, QStringLiteral("profilePhotoPrivacy")) == QLatin1String("nobody")) {
        out.remove(QStringLiteral("avatarUrl"));
    }
    if (lastSeenHidden(user, reader) || ReadProjection::hasBlocked(owner, reader, lookup)) {
        out.remove(QStringLiteral("lastSeenAt"));
        out.remove(QStringLiteral("isOnline"));
    }
    return out;
}

}  // namespace

bool ReadProjection::storyAdmits(const Fields& story, const QString& uid) {
    if (textOf(story, QStringLiteral("authorId")) == uid) return true;
    const QString mode = textOf(story, QStringLiteral("audienceMode"));
    if (mode == QLatin1String("only_share_with"))
        return stringsOf(story, QStringLiteral("audienceOnly")).contains(uid);
    if (mode == QLatin1String("contacts_except"))
        return !stringsOf(story, QStringLiteral("audienceExcept")).contains(uid);
    return true;
}

bool ReadProjection::hasBlocked(const QString& owner, const QString& reader, const Lookup& lookup) {
    if (owner.isEmpty() || reader.isEmpty() || owner == reader) return false;
    return lookup(QStringLiteral("users/%1/blocked/%2").arg(owner, reader)).has_value();
}

std::optional<Fields> ReadProjection::apply(const Identity& who, const QString& path,
                                            const Fields& data, const Lookup& lookup) {
    if (who.admin) return data;
    const QStringList segments = path.split(u'/');
    if (segments.size() != 2) return data;
    if (segments[0] == QLatin1String("users")) {
        if (segments[1] == who.uid) return data;
        return projectUser(segments[1], data, who.uid, lookup);
    }
    if (segments[0] == QLatin1String("statuses") && !storyAdmits(data, who.uid))
        return std::nullopt;
    return data;
}

}  // namespace backend::local
