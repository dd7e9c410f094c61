#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "backend/value.h"

namespace backend::local {

struct Identity;

// What the stand-in serves of a stored document to one reader, beyond what the rules allow:
// a user's document without what their privacy choices and blocks hide from that reader,
// and no status story whose audience leaves the reader out. Applied to every read a client
// makes (gets, queries and live snapshots); the owner and the stand-in itself see all.
class ReadProjection final {
public:
    // Reads another stored document past the rules (a block record); none when missing.
    using Lookup = std::function<std::optional<Fields>(const QString& path)>;

    // The document as `who` receives it; none when it is withheld from them altogether.
    [[nodiscard]] static std::optional<Fields> apply(const Identity& who, const QString& path,
                                                     const Fields& data, const Lookup& lookup);

    // Whether a story's audience, as copied into the story when it was posted, lets `uid`
    // in. The phone-book half of "contacts" belongs to the reader's own client.
    [[nodiscard]] static bool storyAdmits(const Fields& story, const QString& uid);
    // Whether `owner` has blocked `reader` (users/{owner}/blocked/{reader}).
    [[nodiscard]] static bool hasBlocked(const QString& owner, const QString& reader,
                                         const Lookup& lookup);
};

}  // namespace backend::local
