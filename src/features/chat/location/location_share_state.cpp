/*
 * Runs the sheet's two actions through one coroutine, share(): it asks for the permission, then
 * either reads the position and sends it or starts a live location. busy_ keeps a second action
 * out while one is running. Success is told by done(), failure by an error text, and changed()
 * goes with every change of either the text or busy_.
 */
#include "features/chat/location/location_share_state.h"

#include <QPointer>

#include "core/errors/failure_text.h"
#include "core/location/location_service.h"
#include "platform/platform_errors.h"

namespace {

const QString kPermissionText =
    QStringLiteral("Location permission is required. Allow it in Settings → Zelqo.");
const QString kServiceOffText =
    QStringLiteral("Location is turned off. Enable Location services in Settings.");

bool refused(platform::LocationPermission permission) {
    // Only these two answers stop the share; any other permission value lets it go on.
    return permission == platform::LocationPermission::denied ||
           permission == platform::LocationPermission::deniedForever;
}

}  // namespace

LocationShareState::LocationShareState(QString chatId, QObject* parent)
    : QObject(parent), chatId_(std::move(chatId)), location_(LocationService::instance()) {}

QCoro::Task<> LocationShareState::sendStatic() {
    // A pin has no duration, and share() does not read the zero on that path.
    co_await share(Kind::Pin, base::Millis(0));
}

QCoro::Task<> LocationShareState::startLive(base::Millis duration) {
    co_await share(Kind::Live, duration);
}

QCoro::Task<> LocationShareState::share(Kind kind, base::Millis duration) {
    if (busy_) co_return;
    // Set before the first wait, so that a second click meanwhile returns at the check above.
    busy_ = true;
    emit changed();
    // This object can be destroyed during a wait. The pointer then turns null, and it is tested
    // after each wait before a member is used.
    QPointer<LocationShareState> self(this);
    // The text is held in the frame because an exception can arrive after this object is gone; it
    // is shown only once the check below the handlers has passed.
    std::optional<QString> failure;
    try {
        const platform::LocationPermission permission = co_await location_.ensurePermission();
        // A sheet closed during the wait sends nothing: the member has backed out.
        if (!self) co_return;
        if (refused(permission)) {
            showError(kPermissionText);
        } else if (kind == Kind::Pin) {
            const platform::Position position = co_await location_.currentPosition();
            if (!self) co_return;
            (void)co_await location_.sendStaticLocation(chatId_, position);
            if (!self) co_return;
            emit done();
        } else {
            (void)co_await location_.startLiveLocation(chatId_, duration);
            if (!self) co_return;
            emit done();
        }
    } catch (const platform::LocationServiceDisabledError&) {
        failure = kServiceOffText;
    } catch (const std::exception& e) {
        failure = failureText(
            kind == Kind::Pin ? FailedAction::SendLocation : FailedAction::LiveLocation, e);
    }
    // Reached after done() as well, whose receiver may have destroyed this object. Refusal,
    // failure and success all meet here, so busy_ is released on each of them.
    if (!self) co_return;
    if (failure) showError(*failure);
    busy_ = false;
    emit changed();
}

void LocationShareState::showError(const QString& text) {
    error_ = text;
    emit changed();
}
