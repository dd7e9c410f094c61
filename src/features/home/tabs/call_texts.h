#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_user.h"
#include "features/home/tabs/chat_tile.h"

// The calls tab's rules and texts for one call of my history, without widgets. `me` is the
// signed-in user (none when signed out).
class CallTexts final {
public:
    CallTexts() = delete;

    enum class Direction { Missed, Declined, Outgoing, Incoming };
    // How a one-to-one call I placed went.
    enum class Outcome { Ringing, Answered, Declined, NoAnswer };

    [[nodiscard]] static bool wasMyOutgoing(const FsCall& call, const std::optional<QString>& me);
    // The other party of a one-to-one call: the caller when that is not me, else the callee,
    // else the first invitee; empty when there is none.
    [[nodiscard]] static QString peerUid(const FsCall& call, const std::optional<QString>& me);
    // A call to me that I never took: it rang out, or was over before I answered.
    [[nodiscard]] static bool isMissed(const FsCall& call, const std::optional<QString>& me);
    // A call to me that I turned down.
    [[nodiscard]] static bool isDeclinedByMe(const FsCall& call, const std::optional<QString>& me);
    [[nodiscard]] static Direction direction(const FsCall& call, const std::optional<QString>& me);
    [[nodiscard]] static Outcome outcome(const FsCall& call);
    // How long an answered call that is over lasted; none otherwise.
    [[nodiscard]] static std::optional<base::Micros> talkTime(const FsCall& call);
    // "35 sec", "4 min", "4 min 5 sec", "1 hr 2 min".
    [[nodiscard]] static QString duration(base::Micros length);

    // "now" under a minute, minutes and "m ago" under an hour, "HH:mm" under a day, the weekday
    // up to six whole days, else "MMM d".
    [[nodiscard]] static QString relative(base::DateTime start, base::DateTime now);

    // The name of a one-to-one row from the peer's record: phone-book name, number, "…" without
    // a record, display name, "@" and the username.
    [[nodiscard]] static QString peerName(const std::optional<FsUser>& peer,
                                          const PhoneBookName& nameFor);
    [[nodiscard]] static QString directSubtitle(const FsCall& call,
                                                const std::optional<QString>& me,
                                                base::DateTime now);
    [[nodiscard]] static QString groupTitle(const std::optional<FsChat>& chat);
    [[nodiscard]] static QString groupSubtitle(const FsCall& call, const std::optional<QString>& me,
                                               base::DateTime now);
    // The members a group row rings again: everyone but me.
    [[nodiscard]] static QStringList groupRingTargets(const FsCall& call,
                                                      const std::optional<QString>& me);
    [[nodiscard]] static bool canCallBack(const FsCall& call, const std::optional<QString>& me);
    [[nodiscard]] static QString sheetSubtitle(const FsCall& call) {
        return call.isGroup() ? QStringLiteral("Group call") : QStringLiteral("Direct call");
    }
};
