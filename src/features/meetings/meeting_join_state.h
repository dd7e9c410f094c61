#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "core/firestore/fs_meeting.h"
#include "core/firestore/fs_user.h"
#include "features/calls/start_call_route_args.h"

// The lobby of one meeting, without widgets: the live meeting and its host, who the viewer is
// in it (host, member, outsider), the passcode entry, the viewer's own join request, the
// requests waiting for the host and co-hosts, and the entry into the room (also by itself
// once the viewer is admitted). Owned by the lobby page.
class MeetingJoinState final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotFound =
        QStringLiteral("Meeting not found. The link may have expired.");

    explicit MeetingJoinState(QString meetingId, QObject* parent = nullptr);

    void start();

    [[nodiscard]] const QString& meetingId() const { return meetingId_; }
    [[nodiscard]] const std::optional<FsMeeting>& meeting() const { return meeting_; }
    [[nodiscard]] const std::optional<FsUser>& host() const { return host_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::optional<QString>& error() const { return error_; }
    [[nodiscard]] bool autoJoined() const { return autoJoined_; }

    // Who I am in the meeting held now.
    [[nodiscard]] bool isHost() const;
    [[nodiscard]] bool isMember() const;
    [[nodiscard]] bool isEnded() const;
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] bool joinAllowed() const;

    // What the meeting view shows.
    [[nodiscard]] bool showsInviteGuest() const;
    [[nodiscard]] bool showsPasscodeBox() const;
    [[nodiscard]] bool showsRequestPanel() const;
    [[nodiscard]] bool showsPreJoin() const;
    [[nodiscard]] bool showsPendingRequests() const;
    // In a webinar, a viewer who will not publish gets the view-only notice instead of switches.
    [[nodiscard]] bool showsViewOnlyNotice() const;
    [[nodiscard]] bool showsCameraSwitch() const;
    [[nodiscard]] QString joinLabel() const;

    [[nodiscard]] QString hostedBy() const;
    struct Detail final {
        QString label;
        QString value;
        friend bool operator==(const Detail&, const Detail&) = default;
    };
    [[nodiscard]] QList<Detail> details() const;
    [[nodiscard]] QString link() const;
    [[nodiscard]] QString guestInviteText() const;

    [[nodiscard]] bool micOn() const { return micOn_; }
    [[nodiscard]] bool camOn() const { return camOn_; }
    void setMicOn(bool on);
    void setCamOn(bool on);

    [[nodiscard]] bool passcodeBusy() const { return passcodeBusy_; }
    [[nodiscard]] const std::optional<QString>& passcodeError() const { return passcodeError_; }
    // The request panel: whether my request is waiting (none before the first answer).
    [[nodiscard]] std::optional<bool> requestPending() const { return requestPending_; }
    // My waiting request went without letting me in: the host declined it. Until I ask again.
    [[nodiscard]] bool requestDeclined() const { return requestDeclined_; }
    static inline const QString kDeclinedNotice =
        QStringLiteral("The host declined your request to join.");
    [[nodiscard]] const QList<JoinRequest>& pendingRequests() const { return pendingRequests_; }

    // The room's arguments for the meeting held now.
    [[nodiscard]] StartCallRouteArgs roomArgs() const;
    // The text under the passcode field for a failed "joinWithPasscode".
    [[nodiscard]] static QString passcodeErrorText(const std::exception_ptr& error);

    void join();
    void submitPasscode(const QString& typed);
    void requestJoin();
    void admit(const QString& uid, bool asGuest);
    void decline(const QString& uid);
    void copyLink();
    void inviteGuest();

    // A meeting snapshot (none: the document is missing); public for the tests.
    void onMeeting(const std::optional<FsMeeting>& meeting);

signals:
    void changed();
    void message(const QString& text, int durationMs);
    void openRoom(const StartCallRouteArgs& args);

private:
    [[nodiscard]] bool roleIsHostOrCohost() const;
    void syncPanels();
    void fetchHost();
    static QCoro::Task<> loadHost(QPointer<MeetingJoinState> self, QString hostId);
    static QCoro::Task<> runPasscode(QPointer<MeetingJoinState> self, QString meetingId,
                                     QString passcode);
    static QCoro::Task<> sendRequest(QPointer<MeetingJoinState> self, QString meetingId,
                                     QString me);
    void onMyRequest(bool pending);
    static QCoro::Task<> checkDeclined(QPointer<MeetingJoinState> self, QString meetingId,
                                       QString me);
    static QCoro::Task<> putOnClipboard(QPointer<MeetingJoinState> self, QString link,
                                        QString confirm, int durationMs);
    static QCoro::Task<> shareInvite(QPointer<MeetingJoinState> self, QString text, QString link);

    const QString meetingId_;
    const std::optional<QString> me_;
    std::optional<FsMeeting> meeting_;
    std::optional<FsUser> host_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool autoJoined_ = false;
    bool fetchingHost_ = false;
    bool micOn_ = true;
    bool camOn_ = true;
    bool passcodeBusy_ = false;
    std::optional<QString> passcodeError_;
    std::optional<bool> requestPending_;
    bool requestDeclined_ = false;
    QList<JoinRequest> pendingRequests_;
    base::Subscription meetingSub_;
    base::Subscription requestSub_;
    base::Subscription pendingSub_;
};
