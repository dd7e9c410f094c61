#pragma once

#include <QString>
#include <QStringList>

#include "backend/local/rules.h"

namespace backend::local {

// The top collections whose documents (and sub-collections) the predicate below decides on:
// "calls", "meetings", "statuses", "announcements" and "events".
[[nodiscard]] const QStringList& callsMeetingsStatusesCollections();

// Access rules of calls, meetings, statuses, announcements and events:
// - calls: read by their members; created by the caller; each member changes only their own
//   entry of "participants" (through its field path), "status" and "endedAt"; a call that is
//   over ("ended", "rejected", "missed") never changes status again; never deleted.
// - meetings: read by signed-in colleagues (the lobby shows a meeting to whoever has its link);
//   listed by members; created by the host as host; the fields of the meeting-control
//   functions (roles, lock, blocks, recording, passcode) never written by clients; the other
//   host fields by the host and co-hosts; "hiddenFor" takes only the caller's own id; the
//   presentation by the member presenting it (a member who may publish) or the host and
//   co-hosts. Participants: read by members, written only by the stand-in. Join requests:
//   written by their owner (not while locked, ended or when blocked), read and removed by the
//   owner, the host and co-hosts. Admissions: by the host and co-hosts. The passcode's secret:
//   written once by the host in the batch that creates the meeting, never read by a client.
// - statuses: read by signed-in colleagues; written by their author; "viewedBy" takes only the
//   caller's own id; deleted by the author.
// - announcements, events: read by signed-in colleagues, written only by the stand-in.
// Every rule is for signed-in members; the anonymous pairing identity is refused throughout.
// Anything else: refused.
[[nodiscard]] bool allowsCallsMeetingsStatuses(const RuleRequest& request);

}  // namespace backend::local
