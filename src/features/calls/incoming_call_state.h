#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_user.h"
#include "features/calls/start_call_route_args.h"

// One ringing call on the callee's screen, without widgets: the caller and the group's title
// as they arrive, the call's end states, and answering or declining. Owned by the screen.
class IncomingCallState final : public QObject {
    Q_OBJECT
public:
    explicit IncomingCallState(FsCall call, QObject* parent = nullptr);

    // Loads the caller and the group title and follows the call (none awaited).
    void start();

    [[nodiscard]] const FsCall& call() const { return call_; }
    [[nodiscard]] const std::optional<FsUser>& caller() const { return caller_; }
    [[nodiscard]] const std::optional<QString>& groupTitle() const { return groupTitle_; }
    [[nodiscard]] bool isGroup() const { return call_.isGroup(); }
    [[nodiscard]] bool isVideo() const { return call_.type == CallType::Video; }

    // "Unknown" until the caller is known; else the display name, or "@" and the username.
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    // The avatar's letter for a one-to-one call without a picture.
    [[nodiscard]] QString initial() const;
    // The caller's picture of a one-to-one call; none without one.
    [[nodiscard]] std::optional<QString> avatarUrl() const;
    // The text a call's state closes the screen with; none while it may still be answered.
    [[nodiscard]] static std::optional<QString> dismissText(const std::optional<FsCall>& call);

    // A failed answer or decline leaves the screen as it is, so the member can try again.
    void accept();
    void decline();

signals:
    void changed();
    // Answered: the room opens with these arguments.
    void accepted(const StartCallRouteArgs& args);
    void declined();
    // The call stopped by itself: show the text, then close.
    void dismissed(const QString& text);

private:
    static QCoro::Task<> loadCaller(QPointer<IncomingCallState> self, QString callerId);
    static QCoro::Task<> loadGroupTitle(QPointer<IncomingCallState> self, QString chatId);
    static QCoro::Task<> answer(QPointer<IncomingCallState> self, QString callId);
    static QCoro::Task<> reject(QPointer<IncomingCallState> self, QString callId);
    void onCall(const std::optional<FsCall>& call);
    void dismiss(const QString& text);
    void actionFailed();

    FsCall call_;
    const QString me_;
    std::optional<FsUser> caller_;
    std::optional<QString> groupTitle_;
    base::Subscription statusSub_;
    std::optional<QString> pendingDismiss_;
    bool busy_ = false;
    bool over_ = false;
};
