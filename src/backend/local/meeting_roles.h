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
// Everyone in an interactive meeting; in a webinar only the staff and the speakers.
[[nodiscard]] bool mayPublish(const Fields& meeting, const QString& uid);

}  // namespace backend::local::meeting_roles
