#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_event.h"
#include "core/firestore/fs_meeting.h"

// The meetings tab's rules and texts, without widgets. Times are compared on the local clock.
class MeetingTexts final {
public:
    MeetingTexts() = delete;

    // How far back a start may lie for the meeting to still count as upcoming.
    static constexpr qint64 kUpcomingGraceSeconds = 3600;

    // Not ended or cancelled, no end time, and no start or one less than an hour ago.
    [[nodiscard]] static bool isUpcoming(const FsMeeting& meeting, base::DateTime now);
    // The tile menu's test: the status and the start only, not the end time.
    [[nodiscard]] static bool isUpcomingHere(const FsMeeting& meeting, base::DateTime now);

    struct Split final {
        QList<FsMeeting> upcoming;  // earliest start (else creation) first
        QList<FsMeeting> past;      // latest first
    };
    [[nodiscard]] static Split split(const QList<FsMeeting>& meetings, base::DateTime now);

    // "Instant · live now", "Today · 3:30 PM" or "Tue, Dec 15 · 3:30 PM".
    [[nodiscard]] static QString formatStart(const FsMeeting& meeting, base::DateTime now);
    // The tile's second line.
    [[nodiscard]] static QString subtitle(const FsMeeting& meeting, base::DateTime now);

    struct Pill final {
        QString text;
        QColor color;
        // Where room is short, the pills of lower rank give way first (the status never).
        int rank = 0;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    [[nodiscard]] static QList<Pill> pills(const FsMeeting& meeting,
                                           const std::optional<QString>& me);

    // The tile menu's entries: "Cancel meeting" for the host of a meeting still on, "Remove
    // from my history" for one that is over or can no longer start.
    [[nodiscard]] static bool offersCancel(const FsMeeting& meeting,
                                           const std::optional<QString>& me);
    [[nodiscard]] static bool offersRemove(const FsMeeting& meeting, base::DateTime now);

    // The meeting's web link on the web client.
    [[nodiscard]] static QString link(const QString& webClientUrl, const QString& meetingId);
    [[nodiscard]] static QString shareText(const FsMeeting& meeting, const QString& link,
                                           base::DateTime now);

    [[nodiscard]] static QString removeText(const FsMeeting& meeting);
    [[nodiscard]] static QString clearAllText(int pastCount);
    [[nodiscard]] static QString cancelNotice(const FsMeeting& meeting);
    // The notice posted in the chosen group.
    [[nodiscard]] static QString cancelPost(const FsMeeting& meeting, const QString& reason);
    [[nodiscard]] static QString cancelDoneText(const std::optional<QString>& groupTitle);
    // The group a cancellation is posted to is named by its title, or "Group".
    [[nodiscard]] static QString groupTitle(const FsChat& chat);

    // An event card's line: "EEE, MMM d · h:mm a", and " · " and the venue when there is one.
    [[nodiscard]] static QString eventWhen(const FsEvent& event);
};
