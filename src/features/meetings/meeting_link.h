#pragma once

#include <QString>

// The web link of a meeting and the checks on meeting ids that come from links and documents.
class MeetingLink final {
public:
    MeetingLink() = delete;

    // "https://" + the web client's host + "/m/" + the id.
    [[nodiscard]] static QString of(const QString& meetingId);
    // An id that can name a meeting document: not empty, not "." or "..", and without "/", "?"
    // or "#". Anything else reads as a meeting that does not exist.
    [[nodiscard]] static bool isValidId(const QString& meetingId);
    // The in-app path of the lobby, with the id percent-encoded so that a bad id reaches the
    // lobby whole (and is refused there) instead of being cut at a "?" or "#".
    [[nodiscard]] static QString lobbyPath(const QString& meetingId);
};
