#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "backend/references.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/devices/device_link_session.h"

namespace backend {
class DocumentSnapshot;
}
class DeviceLinkService;

// What the pairing panel shows, first match wins.
enum class MacLinkPanel {
    Error,     // "Something went wrong" with "Try again"
    Linking,   // the approval arrived; signing in
    Expired,   // "Code expired" with "Generate a new code"
    Creating,  // a spinner while the request is written
    Pairing,   // the QR code, the code and the waiting line
};

// The pairing screen without widgets: one pairing request at a time, its live document,
// the expiry timer and the sign-in with the token of an approved request. Owned by the
// screen; its end cancels the watching and the timer and deletes the request it holds.
class MacLinkScreenState final : public QObject {
    Q_OBJECT
public:
    explicit MacLinkScreenState(QObject* parent = nullptr);
    ~MacLinkScreenState() override;

    // Drops the current request (it stays in the backend until it runs out) and starts a
    // new one. Does nothing while a request is still being created.
    void newSession();

    [[nodiscard]] MacLinkPanel panel() const;
    [[nodiscard]] static MacLinkPanel panelFor(bool hasError, bool linking, bool expired,
                                               bool hasSession);

    [[nodiscard]] const std::optional<DeviceLinkSession>& session() const { return session_; }
    [[nodiscard]] const std::optional<QString>& error() const { return error_; }
    [[nodiscard]] bool linking() const { return linking_; }
    [[nodiscard]] bool expired() const { return expired_; }

signals:
    void changed();
    // The desktop is signed in to the member's account: leave for "/".
    void signedIn();

private:
    QCoro::Task<> startSession();
    void onUpdate(const std::optional<QString>& token);
    QCoro::Task<> link(QString token, backend::DocumentReference request);
    void onExpired();

    DeviceLinkService& links_;
    std::optional<DeviceLinkSession> session_;
    base::Subscription watch_;
    base::Timer expiry_;
    std::optional<QString> error_;
    bool linking_ = false;
    bool expired_ = false;
    bool creating_ = false;
};
