#pragma once

#include <QString>

#include "backend/value.h"

// Who may do what in a meeting, read from its stored document: shared by the rules and the
// stand-in's functions so that both decide alike.
namespace backend::local::meeting_roles {

[[nodiscard]] bool isHostOf(const Fields& meeting, const QString& uid);
// The host and the co-hosts.
[[nodiscard]] bool controls(const Fields& meeting, const QString& uid);
[[nodiscard]] bool inMeeting(const Fields& meeting, const QString& uid);
// "host", "cohost", "speaker", "guest" or "attendee"; the first that holds.
[[nodiscard]] QString roleOf(const Fields& meeting, const QString& uid);
// A member whose role may publish (backend::roleMayPublish): everyone in an interactive
// meeting; in a webinar the host, co-hosts, speakers and guests.
[[nodiscard]] bool mayPublish(const Fields& meeting, const QString& uid);

}  // namespace backend::local::meeting_roles
