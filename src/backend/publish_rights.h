#pragma once

#include <QString>

namespace backend {

// Who may publish in a meeting (speak, show a camera or a screen, present slides), by the
// meeting's mode ("interactive" or "webinar") and the member's role in it ("host", "cohost",
// "speaker", "guest", "attendee", or the room's "participant" before a role is known):
// everyone outside a webinar; in a webinar the host, co-hosts, speakers and guests. The one
// answer asked by the backend's rules and functions and by the screens that offer to publish.
[[nodiscard]] bool roleMayPublish(const QString& mode, const QString& role);

}  // namespace backend
