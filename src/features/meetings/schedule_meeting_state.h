#pragma once

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTime>
#include <array>
#include <chrono>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_meeting.h"
#include "core/firestore/fs_user.h"
#include "core/firestore/meetings_repo.h"
#include "features/calls/start_call_route_args.h"

// The meeting being set up on the scheduling page, without widgets: its settings, the
// passcode, the invitees in the order chosen, the group that receives the link, and the two
// ways to create it (now, or for a later start). Owned by the page.
class ScheduleMeetingState final : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultTitle = QStringLiteral("Zelqo meeting");
    static constexpr std::array<int, 5> kDurations{15, 30, 45, 60, 90};

    explicit ScheduleMeetingState(QObject* parent = nullptr);

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& description() const { return description_; }
    [[nodiscard]] base::DateTime start() const { return start_; }
    [[nodiscard]] std::chrono::minutes duration() const { return duration_; }
    [[nodiscard]] bool videoOn() const { return videoOn_; }
    [[nodiscard]] bool waitingRoom() const { return waitingRoom_; }
    [[nodiscard]] bool autoRecord() const { return autoRecord_; }
    [[nodiscard]] FsMeetingMode mode() const { return mode_; }
    [[nodiscard]] const QList<FsUser>& invitees() const { return invitees_; }
    [[nodiscard]] QSet<QString> inviteeIds() const;
    [[nodiscard]] const std::optional<FsChat>& group() const { return group_; }
    [[nodiscard]] bool passcodeEnabled() const { return passcodeEnabled_; }
    [[nodiscard]] const QString& passcode() const { return passcode_; }
    [[nodiscard]] bool isBusy() const { return busy_; }

    void setTitle(const QString& title) { title_ = title; }
    void setDescription(const QString& description) { description_ = description; }
    // Keeps the start's time of day (seconds and below dropped).
    void setDate(QDate date);
    // Keeps the start's date (seconds and below dropped).
    void setTime(QTime time);
    void setDuration(int minutes);
    void setVideoOn(bool on);
    void setWaitingRoom(bool on);
    void setAutoRecord(bool on);
    void setMode(FsMeetingMode mode);
    // A colleague already chosen keeps their place.
    void addInvitees(const QList<FsUser>& users);
    void removeInvitee(const QString& uid);
    void setGroup(std::optional<FsChat> group);
    // Turned on with an empty field, a fresh code fills it; turned off, the text stays.
    void togglePasscode(bool on);
    void setPasscode(const QString& passcode) { passcode_ = passcode; }
    void newPasscode();

    // Six digits, 100000 to 999999, from the system's secure random source.
    [[nodiscard]] static QString generatePasscode();
    [[nodiscard]] std::optional<QString> passcodeForCreate() const;
    [[nodiscard]] std::optional<QString> descriptionForCreate() const;
    // The text posted in the chosen group.
    [[nodiscard]] static QString groupPost(const FsMeeting& meeting, bool instant);
    [[nodiscard]] static QString scheduledText(const FsMeeting& meeting);
    // A chip's name: the display name, or "@" and the username.
    [[nodiscard]] static QString chipName(const FsUser& user);

    void startInstant();
    void scheduleForLater();

signals:
    void changed();
    void message(const QString& text, int durationMs);
    // Created live: the page closes and the room opens.
    void enterRoom(const StartCallRouteArgs& args);
    // Created for later: the page closes and says so.
    void scheduled(const FsMeeting& meeting);

private:
    [[nodiscard]] NewMeeting options(std::optional<base::DateTime> start) const;
    static QCoro::Task<> create(QPointer<ScheduleMeetingState> self, NewMeeting options,
                                std::optional<FsChat> group);
    static QCoro::Task<> postToGroup(FsChat group, FsMeeting meeting, bool instant);

    QString title_ = kDefaultTitle;
    QString description_;
    base::DateTime start_;
    std::chrono::minutes duration_{30};
    bool videoOn_ = true;
    bool waitingRoom_ = true;
    bool autoRecord_ = true;
    FsMeetingMode mode_ = FsMeetingMode::Interactive;
    QList<FsUser> invitees_;
    std::optional<FsChat> group_;
    bool passcodeEnabled_ = false;
    QString passcode_;
    bool busy_ = false;
};
