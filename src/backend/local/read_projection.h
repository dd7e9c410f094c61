#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "backend/value.h"

namespace backend {
struct QueryData;
}

namespace backend::local {

struct Identity;

// What the stand-in serves of a stored document to one reader, beyond what the rules allow:
// a user's document without what their privacy choices and blocks hide from that reader, a
// chat the reader is not in as its link's screen shows it (a group's title and type, nothing
// of any other chat), and no status story whose audience leaves the reader out. The store
// applies it before a query's filters, order, limit and counts (a hidden field is not there
// to match, sort or count), and to every get and live snapshot; the owner, the chat's members
// and the stand-in itself see all.
//
// A view only ever leaves fields or whole documents out, never adds or changes a value: so
// what an index finds for the stored documents is always a superset of what matches the view.
class ReadProjection final {
public:
    // Reads another stored document past the rules (a block record); none when missing.
    using Lookup = std::function<std::optional<Fields>(const QString& path)>;

    // Whether documents of this collection are served through their readers' views.
    [[nodiscard]] static bool viewsCollection(const QString& collectionPath);
    // The document whose views depend on a changed one: users/{uid} for its block records
    // and its phone-book index. None for any other path.
    [[nodiscard]] static std::optional<QString> viewedThrough(const QString& changedPath);

    // Whether `reader`'s view of some document the query could return leaves the top-level
    // field out.
    [[nodiscard]] static bool mayHide(const QueryData& query, const Identity& reader,
                                      const QString& field);

    // The document as `who` receives it; none when it is withheld from them altogether.
    [[nodiscard]] static std::optional<Fields> apply(const Identity& who, const QString& path,
                                                     const Fields& data, const Lookup& lookup);

    // Whether `owner`'s profile photo (their document's "avatarUrl" and the stored pictures
    // behind it) is shown to `reader`, by the owner's choice and blocks.
    [[nodiscard]] static bool showsPhoto(const QString& owner, const Fields& user,
                                         const Identity& reader, const Lookup& lookup);
    // Whether a story's audience, as copied into the story when it was posted, lets `uid`
    // in. The phone-book half of "contacts" belongs to the reader's own client.
    [[nodiscard]] static bool storyAdmits(const Fields& story, const QString& uid);
    // The same, and a "My contacts" story ("contacts", "contacts_except") reaches only the
    // author's contacts where the backend knows them (the author's phone-book index).
    [[nodiscard]] static bool storyAdmits(const Fields& story, const Identity& reader,
                                          const Lookup& lookup);
    // Whether `owner` has blocked `reader` (users/{owner}/blocked/{reader}).
    [[nodiscard]] static bool hasBlocked(const QString& owner, const QString& reader,
                                         const Lookup& lookup);
    // Whether `reader` is in `owner`'s phone book: the number the authentication service
    // verified for the reader is in the index the owner's phone keeps
    // (users/{owner}/contact_book/index). A reader without a verified number is nobody's
    // contact, and so is everyone for an owner without an index.
    [[nodiscard]] static bool isContactOf(const QString& owner, const Identity& reader,
                                          const Lookup& lookup);
    // The phone book's key of a number: its last ten digits (all of 7 to 10); empty below 7.
    [[nodiscard]] static QString phoneKey(const QString& number);
};

}  // namespace backend::local
