#include "backend/local/read_projection.h"

#include <QStringList>

#include "backend/local/field_reads.h"
#include "backend/local/ruleset.h"
#include "backend/query.h"

namespace backend::local {
namespace {

// The owner's own privacy settings and lists: nobody else reads them (a mode alone would
// tell a reader that they are on a list).
const QStringList kPrivateUserFields{
    QStringLiteral("lastSeenPrivacy"),     QStringLiteral("lastSeenPrivacyExcept"),
    QStringLiteral("profilePhotoPrivacy"), QStringLiteral("statusPrivacy"),
    QStringLiteral("statusPrivacyExcept"), QStringLiteral("statusPrivacyOnly")};

// What someone not in a group learns of it through its link: its title for the screen that
// asks them to have an admin add them, its type, and whether it was deleted (the screens of
// its former members then say it is gone).
const QStringList kGroupFieldsForOutsiders{QStringLiteral("type"), QStringLiteral("title"),
                                           QStringLiteral("deleted")};

const QString kUsers = QStringLiteral("users");
const QString kStatuses = QStringLiteral("statuses");
const QString kChats = QStringLiteral("chats");

// One reader's relation to one owner, each part looked up once and only when a choice
// needs it.
class ReaderRelation final {
public:
    ReaderRelation(const QString& owner, const Identity& reader,
                   const ReadProjection::Lookup& lookup)
        : owner_(owner), reader_(reader), lookup_(lookup) {}

    bool blocked() {
        if (!blocked_) blocked_ = ReadProjection::hasBlocked(owner_, reader_.uid, lookup_);
        return *blocked_;
    }
    bool contact() {
        if (!contact_) contact_ = ReadProjection::isContactOf(owner_, reader_, lookup_);
        return *contact_;
    }
    const QString& reader() const { return reader_.uid; }

private:
    const QString& owner_;
    const Identity& reader_;
    const ReadProjection::Lookup& lookup_;
    std::optional<bool> blocked_;
    std::optional<bool> contact_;
};

// An owner's choice of who may see something: absent is "everyone"; a value the program
// does not know shows it to nobody.
bool photoShown(const Fields& user, ReaderRelation& r) {
    const QString mode = textOf(user, QStringLiteral("profilePhotoPrivacy"));
    if (r.blocked()) return false;
    if (mode.isEmpty() || mode == QLatin1String("everyone")) return true;
    if (mode == QLatin1String("contacts")) return r.contact();
    return false;
}

bool lastSeenShown(const Fields& user, ReaderRelation& r) {
    const QString mode = textOf(user, QStringLiteral("lastSeenPrivacy"));
    if (r.blocked()) return false;
    if (mode.isEmpty() || mode == QLatin1String("everyone")) return true;
    if (mode == QLatin1String("contacts")) return r.contact();
    if (mode == QLatin1String("contacts_except")) {
        return !stringsOf(user, QStringLiteral("lastSeenPrivacyExcept")).contains(r.reader()) &&
               r.contact();
    }
    return false;
}

// The holder of the number an account is stored under reads it as its owner: the account
// move copies the stored document, privacy choices and lists included, onto the new id.
bool holdsNumberOf(const Fields& user, const Identity& reader) {
    return !reader.phone.isEmpty() && textOf(user, QStringLiteral("phoneE164")) == reader.phone;
}

Fields projectUser(const QString& owner, const Fields& user, const Identity& reader,
                   const ReadProjection::Lookup& lookup) {
    ReaderRelation relation(owner, reader, lookup);
    Fields out = user;
    for (const QString& key : kPrivateUserFields) out.remove(key);
    if (!photoShown(user, relation)) out.remove(QStringLiteral("avatarUrl"));
    if (!lastSeenShown(user, relation)) {
        out.remove(QStringLiteral("lastSeenAt"));
        out.remove(QStringLiteral("isOnline"));
    }
    return out;
}

bool listsAsMember(const Fields& chat, const QString& uid) {
    return listHas(chat.value(QStringLiteral("memberIds")), uid);
}

// A chat as someone not in it reads it: a group by what its link shows, any other chat not
// at all (it reads as missing, as one that is not there).
std::optional<Fields> projectChat(const Fields& chat) {
    if (textOf(chat, QStringLiteral("type")) != QLatin1String("group")) return std::nullopt;
    Fields out;
    for (const QString& key : kGroupFieldsForOutsiders) {
        if (chat.contains(key)) out.insert(key, chat.value(key));
    }
    return out;
}

}  // namespace

bool ReadProjection::viewsCollection(const QString& collectionPath) {
    return collectionPath == kUsers || collectionPath == kStatuses || collectionPath == kChats;
}

bool ReadProjection::mayHide(const QueryData& query, const Identity& reader, const QString& field) {
    static const QStringList kChosenByOwner{
        QStringLiteral("avatarUrl"), QStringLiteral("lastSeenAt"), QStringLiteral("isOnline")};
    if (query.collectionPath == kUsers)
        return kPrivateUserFields.contains(field) || kChosenByOwner.contains(field);
    // A query whose filter puts the reader in every chat it returns reads them as stored.
    if (query.collectionPath == kChats)
        return !filteredToContain(&query, "memberIds", reader.uid) &&
               !kGroupFieldsForOutsiders.contains(field);
    return false;
}

std::optional<QString> ReadProjection::viewedThrough(const QString& changedPath) {
    // Asked for every changed document: most are not a user's, and cost no split.
    if (!changedPath.startsWith(QLatin1String("users/")) || changedPath.count(u'/') != 3)
        return std::nullopt;
    const QStringList s = changedPath.split(u'/');
    if (s.size() != 4 || s[0] != kUsers) return std::nullopt;
    if (s[2] == QLatin1String("blocked") ||
        (s[2] == QLatin1String("contact_book") && s[3] == QLatin1String("index")))
        return kUsers + u'/' + s[1];
    return std::nullopt;
}

QString ReadProjection::phoneKey(const QString& number) {
    QString digits;
    for (QChar c : number) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    if (digits.size() < 7) return {};
    return digits.right(10);
}

bool ReadProjection::isContactOf(const QString& owner, const Identity& reader,
                                 const Lookup& lookup) {
    const QString key = phoneKey(reader.phone);
    if (key.isEmpty() || owner.isEmpty()) return false;
    const std::optional<Fields> index =
        lookup(QStringLiteral("users/%1/contact_book/index").arg(owner));
    if (!index) return false;
    const Fields* entries = index->value(QStringLiteral("entries")).asMap();
    return entries && entries->contains(key);
}

bool ReadProjection::showsPhoto(const QString& owner, const Fields& user, const Identity& reader,
                                const Lookup& lookup) {
    if (reader.admin || reader.uid == owner || holdsNumberOf(user, reader)) return true;
    ReaderRelation relation(owner, reader, lookup);
    return photoShown(user, relation);
}

bool ReadProjection::storyAdmits(const Fields& story, const QString& uid) {
    if (textOf(story, QStringLiteral("authorId")) == uid) return true;
    const QString mode = textOf(story, QStringLiteral("audienceMode"));
    if (mode == QLatin1String("only_share_with"))
        return stringsOf(story, QStringLiteral("audienceOnly")).contains(uid);
    if (mode == QLatin1String("contacts_except"))
        return !stringsOf(story, QStringLiteral("audienceExcept")).contains(uid);
    return true;
}

bool ReadProjection::storyAdmits(const Fields& story, const Identity& reader,
                                 const Lookup& lookup) {
    if (!storyAdmits(story, reader.uid)) return false;
    const QString author = textOf(story, QStringLiteral("authorId"));
    if (author == reader.uid) return true;
    const QString mode = textOf(story, QStringLiteral("audienceMode"));
    if (mode != QLatin1String("contacts") && mode != QLatin1String("contacts_except")) return true;
    if (!lookup(QStringLiteral("users/%1/contact_book/index").arg(author))) return true;
    return isContactOf(author, reader, lookup);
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
    if (segments[0] == kUsers) {
        if (segments[1] == who.uid || holdsNumberOf(data, who)) return data;
        return projectUser(segments[1], data, who, lookup);
    }
    if (segments[0] == kChats)
        return listsAsMember(data, who.uid) ? std::optional(data) : projectChat(data);
    if (segments[0] == kStatuses) {
        // Nobody sees the stories of someone who blocked them.
        const QString author = textOf(data, QStringLiteral("authorId"));
        if (!storyAdmits(data, who, lookup) || hasBlocked(author, who.uid, lookup))
            return std::nullopt;
    }
    return data;
}

}  // namespace backend::local
