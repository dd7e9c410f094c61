/*
 * Takes one pairing from request to sign-in: newSession() clears the old round, startSession()
 * stores the new session and starts its watcher and expiry timer, onUpdate() receives the token
 * and link() signs in. Each step changes the flags and emits changed; the visible panel is
 * computed from them. The coroutines run detached, so they check a QPointer after waiting before
 * they touch members.
 */
#include "features/auth/mac_link_state.h"

#include <QPointer>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "core/devices/device_link_service.h"
#include "core/errors/failure_text.h"

MacLinkScreenState::MacLinkScreenState(QObject* parent)
    : QObject(parent), links_(DeviceLinkService::instance()) {}

MacLinkScreenState::~MacLinkScreenState() {
    watch_.cancel();
    expiry_.stop();
    // The request of a closed screen is of no use to anyone; after a pairing it is gone
    // already and this delete does nothing.
    if (session_)
        base::runDetached(links_.cancel(session_->request()), QStringLiteral("[mac-link] cancel "));
}

// The order decides when several flags hold: after expiry the session is still there, so expired
// and hasSession are both true and the result is Expired, not Pairing.
MacLinkPanel MacLinkScreenState::panelFor(bool hasError, bool linking, bool expired,
                                          bool hasSession) {
    if (hasError) return MacLinkPanel::Error;
    if (linking) return MacLinkPanel::Linking;
    if (expired) return MacLinkPanel::Expired;
    if (!hasSession) return MacLinkPanel::Creating;
    return MacLinkPanel::Pairing;
}

MacLinkPanel MacLinkScreenState::panel() const {
    return panelFor(error_.has_value(), linking_, expired_, session_.has_value());
}

void MacLinkScreenState::newSession() {
    // "Try again" pressed twice makes one request, not two.
    if (creating_) return;
    error_.reset();
    expired_ = false;
    session_.reset();
    watch_.cancel();
    expiry_.stop();
    creating_ = true;
    emit changed();
    base::runDetached(startSession(), QStringLiteral("[mac-link] "));
}

QCoro::Task<> MacLinkScreenState::startSession() {
    QPointer<MacLinkScreenState> self(this);
    DeviceLinkService* links = &links_;
    std::optional<DeviceLinkSession> created;
    try {
        created = co_await links->startSession();
    } catch (const std::exception& e) {
        if (!self) co_return;
        creating_ = false;
        error_ = failureText(FailedAction::StartPairing, e);
        emit changed();
        co_return;
    }
    // A request made for a screen that has closed stays "pending" until it runs out.
    if (!self) co_return;
    creating_ = false;
    session_ = created;
    watch_ = session_->watchApprovedToken().listen(
        [this](const std::optional<QString>& token) { onUpdate(token); },
        [this](std::exception_ptr failure) {
            error_ = failureWords(failure);
            emit changed();
        });
    const base::Micros left = session_->expiresAt() - base::Clock::instance().now();
    // Rounded up so the timer doesn't fire early: 1500 µs left gives 2 ms. A time already past
    // gives 0.
    const auto wait = std::max(base::Millis(0), std::chrono::ceil<base::Millis>(left));
    expiry_.start(wait, [this] { onExpired(); });
    emit changed();
}

void MacLinkScreenState::onExpired() {
    if (linking_) return;
    expired_ = true;
    emit changed();
}

// No token means not approved yet. Setting linking_ before the sign-in starts makes a repeated
// update harmless.
void MacLinkScreenState::onUpdate(const std::optional<QString>& token) {
    if (!token || linking_ || !session_) return;
    linking_ = true;
    expiry_.stop();
    emit changed();
    base::runDetached(link(*token, session_->request()), QStringLiteral("[mac-link] "));
}

QCoro::Task<> MacLinkScreenState::link(QString token, backend::DocumentReference request) {
    QPointer<MacLinkScreenState> self(this);
    // Copied to a local because the second call below also runs when the screen closed during the
    // first, and links_ can't be read then.
    DeviceLinkService* links = &links_;
    try {
        co_await links->completeWithToken(token);
        co_await links->cancel(request);
    } catch (const std::exception& e) {
        if (!self) co_return;
        linking_ = false;
        error_ = failureText(FailedAction::LinkDevice, e);
        emit changed();
        co_return;
    }
    if (self) emit signedIn();
}
