#pragma once

#include <QString>
#include <QStringList>

#include "backend/local/identity_level.h"
#include "backend/local/rules.h"

namespace backend::local::storage_rules {

// The document a stored object belongs to, read from its path: its readers and writers are
// that document's.
enum class Place {
    Avatar,          // avatars/{uid}.jpg, its sizes and avatars/{uid}/...: the account's
    GroupPhoto,      // group_avatars/{chatId}.jpg: the group's
    StoryPicture,    // status_media/{uid}/{statusId}.jpg: the story's
    ChatAttachment,  // chat_attachments/{chatId}/{name}: the chat's
    ChatPreview,     // chats/{chatId}/previews/{name}: the chat's, written by the backend
    MeetingDeck,     // meetings/{meetingId}/presentations/{name}: the meeting's
    None,            // anywhere else: nobody's
};

struct Owner {
    Place place = Place::None;
    QString id;    // the account, chat or meeting
    QString item;  // the story of a story picture
};

[[nodiscard]] Owner ownerOf(const QString& objectPath);

// Whether `who` may read the object (download, its URL, its metadata) / store or delete one
// there. The identity's level counts first: the pairing identity holds nothing in storage,
// an account nobody verified only its own profile photo. Whose upload an existing object is
// counts too and is the caller's check (an object is replaced only by whoever stored it).
[[nodiscard]] bool mayRead(const Identity& who, const Owner& owner, const StoredLookup& stored);
// A chat's file forwarded into other chats is read by their members too: `chats` are the
// chats whose messages refer to it (honestly: a member forwards only what they may read).
[[nodiscard]] bool mayReadForwarded(const Identity& who, const QStringList& chats,
                                    const StoredLookup& stored);
[[nodiscard]] bool mayWrite(const Identity& who, const Owner& owner, const StoredLookup& stored);

// The largest object a member stores in each place: what the program itself sends there, with
// room to spare. A profile or group photo is a JPEG of at most 1024 px; a story picture at most
// what the share sheet takes (25 MiB); a deck what the presenter takes (80 MiB); an attachment
// at most a scan the viewer still decodes (2 GiB of pixels).
[[nodiscard]] qint64 maxBytes(Place place);
// What one member stores in all, whatever the places: five of the largest attachments.
inline constexpr qint64 kQuotaBytes = 10LL << 30;

}  // namespace backend::local::storage_rules
