/*
 * Decides who may read or write a stored object from its path and the documents that path leads
 * to. ownerOf turns the path into an Owner without looking anything up; mayRead and mayWrite take
 * that Owner, let byIdentityAlone answer first, and judge by place for those it leaves open.
 * Documents come through the lookup handed in, and a missing chat, story or meeting means no.
 * mayReadForwarded goes by a list of chats instead of the Owner, and maxBytes by the place alone.
 */
#include "backend/local/storage_rules.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "backend/local/field_reads.h"
#include "backend/local/meeting_roles.h"
#include "backend/local/read_projection.h"
#include "backend/local/ruleset.h"

namespace backend::local::storage_rules {
namespace {

// "avatars/{uid}.jpg", its sizes ("avatars/{uid}_200x200.jpg") and anything in "avatars/{uid}/".
QString photoOwnerOf(const QStringList& segments) {
    // In "avatars/u1/x.png" the folder names the account, whatever follows it.
    if (segments.size() > 2) return segments[1];
    static const QRegularExpression sized(QStringLiteral("_[0-9]+x[0-9]+$"));
    // The extension has to go first, as the size pattern matches at the end: "u1_200x200.jpg"
    // becomes "u1_200x200", then "u1".
    QString name = segments[1].section(u'.', 0, 0);
    name.remove(sized);
    return name;
}

std::optional<Fields> storedChat(const QString& chatId, const StoredLookup& stored) {
    return stored(QStringLiteral("chats/") + chatId);
}

bool listedIn(const Identity& who, const std::optional<Fields>& chat) {
    return chat && listHas(chat->value(QStringLiteral("memberIds")), who.uid);
}

bool isGroupChat(const std::optional<Fields>& chat) {
    return chat && textOf(*chat, QStringLiteral("type")) == QLatin1String("group");
}

// As for the chat's messages: a direct chat's member who blocked the caller gets nothing new
// from them there.
bool peerBlocked(const Identity& who, const std::optional<Fields>& chat,
                 const StoredLookup& stored) {
    // Whatever is not of type "group" counts as a direct chat here.
    if (!chat || isGroupChat(chat)) return false;
    for (const QString& id : stringsOf(*chat, QStringLiteral("memberIds"))) {
        if (id != who.uid && ReadProjection::hasBlocked(id, who.uid, stored)) return true;
    }
    return false;
}

bool adminOfGroup(const Identity& who, const QString& chatId, const StoredLookup& stored) {
    const auto chat = storedChat(chatId, stored);
    // The chat's own member list is asked besides the role, so a member document left with the
    // role "admin" gives nothing to someone no longer listed.
    if (!isGroupChat(chat) || !listedIn(who, chat)) return false;
    const auto member = stored(QStringLiteral("chats/%1/members/%2").arg(chatId, who.uid));
    return member && textOf(*member, QStringLiteral("role")) == QLatin1String("admin");
}

std::optional<Fields> storedMeeting(const QString& meetingId, const StoredLookup& stored) {
    return stored(QStringLiteral("meetings/") + meetingId);
}

bool isOwnPhoto(const Identity& who, const Owner& owner) {
    return owner.place == Place::Avatar && owner.id == who.uid;
}

// What the caller's identity alone decides: everything for the stand-in, nothing for an
// anonymous identity, only their own photo for an account nobody verified; none for a verified
// member, whose answer the place decides.
std::optional<bool> byIdentityAlone(const Identity& who, const Owner& owner,
                                    const StoredLookup& stored) {
    // The comparisons below rely on the order of IdentityLevel, lowest first. A level put between
    // Unverified and Verified would get the own photo and nothing else.
    if (who.admin) return true;
    const IdentityLevel level = identityLevel(who, stored);
    if (level < IdentityLevel::Unverified) return false;
    if (level < IdentityLevel::Verified) return isOwnPhoto(who, owner);
    return std::nullopt;
}

}  // namespace

Owner ownerOf(const QString& objectPath) {
    const QStringList s = objectPath.split(u'/');
    Owner out;
    // Indexes without a bounds check, so each condition below tests the size before calling it.
    const auto is = [&s](int i, const char* literal) { return s[i] == QLatin1String(literal); };
    if (s.size() >= 2 && is(0, "avatars")) {
        out = {Place::Avatar, photoOwnerOf(s), {}};
    } else if (s.size() == 2 && is(0, "group_avatars")) {
        out = {Place::GroupPhoto, s[1].section(u'.', 0, 0), {}};
    } else if (s.size() == 3 && is(0, "status_media")) {
        // "status_media/u1/s9.jpg" gives the account u1 and the story s9.
        out = {Place::StoryPicture, s[1], s[2].section(u'.', 0, 0)};
    } else if (s.size() == 3 && is(0, "chat_attachments")) {
        out = {Place::ChatAttachment, s[1], {}};
    } else if (s.size() == 4 && is(0, "chats") && is(2, "previews")) {
        out = {Place::ChatPreview, s[1], {}};
    } else if (s.size() == 4 && is(0, "meetings") && is(2, "presentations")) {
        out = {Place::MeetingDeck, s[1], {}};
    }
    // A path such as "avatars/.jpg" or "chats//previews/x" matches a place but names no one.
    // Without this, the checks would go on with an empty id.
    if (out.id.isEmpty()) out.place = Place::None;
    return out;
}

bool mayRead(const Identity& who, const Owner& owner, const StoredLookup& stored) {
    if (const std::optional<bool> decided = byIdentityAlone(who, owner, stored)) return *decided;
    switch (owner.place) {
        case Place::Avatar: {
            // Comes before the lookup, so members read their own photo even when their account's
            // document is missing.
            if (isOwnPhoto(who, owner)) return true;
            // A photo whose account is gone has no choice to follow: nobody else gets it.
            const auto user = stored(QStringLiteral("users/") + owner.id);
            return user && ReadProjection::showsPhoto(owner.id, *user, who, stored);
        }
        case Place::GroupPhoto:
            // As the group's document: someone not in it learns only its title and type.
            return listedIn(who, storedChat(owner.id, stored));
        case Place::StoryPicture: {
            if (owner.id == who.uid) return true;
            const auto story = stored(QStringLiteral("statuses/") + owner.item);
            // The story is taken from the file name and the account from the folder, so the two
            // have to agree. Otherwise a picture in u1's folder, named after a story of u2, would
            // be shown to that story's audience.
            return story && textOf(*story, QStringLiteral("authorId")) == owner.id &&
                   ReadProjection::storyAdmits(*story, who, stored) &&
                   !ReadProjection::hasBlocked(owner.id, who.uid, stored);
        }
        case Place::ChatAttachment:
        case Place::ChatPreview:
            // Being listed is enough to read. A block between the members of a direct chat counts
            // in mayWrite, not here.
            return listedIn(who, storedChat(owner.id, stored));
        case Place::MeetingDeck: {
            const auto meeting = storedMeeting(owner.id, stored);
            return meeting && meeting_roles::inMeeting(*meeting, who.uid);
        }
        case Place::None:
            break;
    }
    return false;
}

bool mayReadForwarded(const Identity& who, const QStringList& chats, const StoredLookup& stored) {
    // An empty list refuses before the identity is looked up; after that, one chat that lists the
    // caller is enough.
    if (chats.isEmpty() || identityLevel(who, stored) < IdentityLevel::Verified) return false;
    return std::any_of(chats.begin(), chats.end(), [&](const QString& chatId) {
        return listedIn(who, storedChat(chatId, stored));
    });
}

bool mayWrite(const Identity& who, const Owner& owner, const StoredLookup& stored) {
    if (const std::optional<bool> decided = byIdentityAlone(who, owner, stored)) return *decided;
    switch (owner.place) {
        case Place::Avatar:
            // An unverified account's own photo was already answered above; this line is for
            // verified members.
            return isOwnPhoto(who, owner);
        case Place::GroupPhoto:
            return adminOfGroup(who, owner.id, stored);
        case Place::StoryPicture:
            return owner.id == who.uid;
        case Place::ChatAttachment: {
            const auto chat = storedChat(owner.id, stored);
            // Membership is tested first, so someone outside the chat is refused without any
            // lookup of blocks.
            return listedIn(who, chat) && !peerBlocked(who, chat, stored);
        }
        case Place::MeetingDeck: {
            const auto meeting = storedMeeting(owner.id, stored);
            return meeting && meeting_roles::mayPublish(*meeting, who.uid);
        }
        case Place::ChatPreview:  // the backend's renditions
        case Place::None:
            break;
    }
    return false;
}

qint64 maxBytes(Place place) {
    constexpr qint64 kMiB = 1LL << 20;
    switch (place) {
        case Place::Avatar:
        case Place::GroupPhoto:
            return 5 * kMiB;
        case Place::StoryPicture:
            return 25 * kMiB;
        case Place::MeetingDeck:
            return 80 * kMiB;
        case Place::ChatAttachment:
            // 2 147 483 648 bytes, one more than a signed 32-bit int holds, hence the LL.
            return 2LL << 30;
        case Place::ChatPreview:
        // These places end at 0 below: no member stores anything there, so there is no size to
        // allow.
        case Place::None:
            break;
    }
    return 0;
}

}  // namespace backend::local::storage_rules
