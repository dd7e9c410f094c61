/*
 * Converts user documents to FsUser values with their privacy settings, and writes part of them
 * back. FsUser::fromDoc delegates to FsUser::fromMap, which hands the same fields to
 * AccountPrivacy::fromMap, as both sets of keys sit in one map. An unset privacy mode is kept as
 * unset, and the mode getters supply the default. Two checks work on the loaded values: whether
 * the profile still needs setup, and whether the user counts as online now.
 */
#include "core/firestore/fs_user.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

namespace {

// How old a last-seen time may grow before isOnlineNow stops believing the stored flag.
constexpr auto kOnlineWindow = std::chrono::seconds(120);

// Both overloads skip an unset value, so the map holds no null for it; a set but empty string is
// written.
void putIfSet(backend::Fields& out, const char* key, const std::optional<QString>& v) {
    if (v) out.insert(QString::fromLatin1(key), *v);
}

void putIfSet(backend::Fields& out, const char* key, const std::optional<base::DateTime>& v) {
    if (v) out.insert(QString::fromLatin1(key), *v);
}

// An empty mode is served as an unset one.
std::optional<QString> modeOf(const FieldReader& r, const QString& key) {
    std::optional<QString> mode = r.optString(key);
    // Without this, value_or in the mode getters would return the empty string instead of their
    // default.
    if (mode && mode->isEmpty()) return std::nullopt;
    return mode;
}

}  // namespace

QString AccountPrivacy::lastSeenMode() const {
    return lastSeen.value_or(QStringLiteral("everyone"));
}

// The default is narrower than the one for last seen, and is the same mode that FsStatus::toMap
// writes when none is set.
QString AccountPrivacy::statusMode() const {
    return status.value_or(QStringLiteral("contacts"));
}

AccountPrivacy AccountPrivacy::fromMap(const backend::Fields& fields, const QString& uid) {
    // The uid serves only to build the path given to the reader; the settings come from the fields
    // alone.
    const FieldReader r(fields, QStringLiteral("users/") + uid);
    AccountPrivacy p;
    p.lastSeen = modeOf(r, QStringLiteral("lastSeenPrivacy"));
    p.lastSeenExcept = r.stringList(QStringLiteral("lastSeenPrivacyExcept"));
    p.status = modeOf(r, QStringLiteral("statusPrivacy"));
    p.statusExcept = r.stringList(QStringLiteral("statusPrivacyExcept"));
    p.statusOnly = r.stringList(QStringLiteral("statusPrivacyOnly"));
    return p;
}

FsUser FsUser::fromDoc(const backend::DocumentSnapshot& doc) {
    FsUser user = fromMap(doc.data(), doc.id());
    return user;
}

FsUser FsUser::fromMap(const backend::Fields& fields, const QString& uid) {
    const FieldReader r(fields, QStringLiteral("users/") + uid);
    FsUser u;
    u.uid = uid;
    u.phoneE164 = r.string(QStringLiteral("phoneE164"));
    u.username = r.string(QStringLiteral("username"));
    u.displayName = r.string(QStringLiteral("displayName"));
    u.avatarUrl = r.optString(QStringLiteral("avatarUrl"));
    u.about = r.optString(QStringLiteral("about"));
    u.email = r.optString(QStringLiteral("email"));
    u.institution = r.optString(QStringLiteral("institution"));
    u.mciRegistration = r.optString(QStringLiteral("mciRegistration"));
    u.isOnline = r.boolean(QStringLiteral("isOnline"));
    u.lastSeenAt = r.time(QStringLiteral("lastSeenAt"));
    u.createdAt = r.time(QStringLiteral("createdAt"));
    u.verified = r.boolean(QStringLiteral("verified"));
    u.autoApproved = r.boolean(QStringLiteral("autoApproved"));
    u.autoApprovedReason = r.optString(QStringLiteral("autoApprovedReason"));
    u.verifiedAt = r.time(QStringLiteral("verifiedAt"));
    u.verifiedBy = r.optString(QStringLiteral("verifiedBy"));
    u.profileCompletedAt = r.time(QStringLiteral("profileCompletedAt"));
    u.privacy = AccountPrivacy::fromMap(fields, uid);
    return u;
}

// createdAt, profileCompletedAt and the privacy settings are read by fromMap but not written here,
// and the uid isn't either, so the map doesn't restore the whole user.
backend::Fields FsUser::toMap() const {
    backend::Fields out;
    out.insert(QStringLiteral("phoneE164"), phoneE164);
    out.insert(QStringLiteral("username"), username);
    out.insert(QStringLiteral("displayName"), displayName);
    putIfSet(out, "avatarUrl", avatarUrl);
    putIfSet(out, "about", about);
    putIfSet(out, "email", email);
    putIfSet(out, "institution", institution);
    putIfSet(out, "mciRegistration", mciRegistration);
    out.insert(QStringLiteral("isOnline"), isOnline);
    putIfSet(out, "lastSeenAt", lastSeenAt);
    out.insert(QStringLiteral("verified"), verified);
    out.insert(QStringLiteral("autoApproved"), autoApproved);
    putIfSet(out, "autoApprovedReason", autoApprovedReason);
    putIfSet(out, "verifiedAt", verifiedAt);
    putIfSet(out, "verifiedBy", verifiedBy);
    return out;
}

bool FsUser::needsProfileSetup() const {
    // Comes first so that a completed profile, or one both verified and auto-approved, skips setup
    // even with a blank name.
    if (profileCompletedAt || (verified && autoApproved)) return false;
    if (displayName.trimmed().isEmpty()) return true;
    // With a display name present, "user_42" still needs setup, while "user42" doesn't.
    return username.startsWith(QLatin1String("user_"));
}

bool FsUser::isOnlineNow() const {
    // The flag alone isn't enough, since it could stay set after a client stops. Last seen 119 s
    // ago still counts as online; exactly 120 s ago doesn't.
    if (!isOnline || !lastSeenAt) return false;
    // A last-seen time ahead of this machine's clock counts as recent.
    return base::Clock::instance().now() - *lastSeenAt < kOnlineWindow;
}
