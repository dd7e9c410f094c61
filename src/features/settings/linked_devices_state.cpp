/*
 * Keeps the two lists of the signed-in account up to date and tells the page through signals. The
 * constructor takes the uid, subscribes to both lists, then reads this session's own link id in a
 * detached coroutine. With no user it stops before all of that, leaving the uid empty and both
 * lists without updates.
 */
#include "features/settings/linked_devices_state.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"

LinkedDevicesState::LinkedDevicesState(QObject* parent)
    : QObject(parent), repo_(LinkedDevicesRepo::instance()) {
    backend::Auth& auth = backend::Backend::instance().auth();
    const auto user = auth.currentUser();
    if (!user) return;
    uid_ = user->uid;
    computersSub_ = repo_.watchComputers(uid_).listen(
        [this](const QList<LinkedComputer>& computers) {
            computers_ = computers;
            emit computersChanged();
        },
        [this](const std::exception_ptr&) {
            computers_.clear();
            emit computersChanged();
        });
    pushSub_ = repo_.watchPushDevices(uid_).listen(
        [this](const QList<PushDevice>& devices) {
            pushDevices_ = devices;
            emit pushDevicesChanged();
        },
        [this](const std::exception_ptr&) {
            // An empty list, not an absent one: absent means "no answer yet" and would keep the
            // page's spinner turning after the failure.
            pushDevices_ = QList<PushDevice>{};
            emit pushDevicesChanged();
        });
    base::runDetached(readThisDevice(QPointer<LinkedDevicesState>(this), auth),
                      QStringLiteral("[linked devices] this device "));
}

// Static and given a QPointer because the token may arrive after the object is gone; self is
// tested before the first member is touched.
QCoro::Task<> LinkedDevicesState::readThisDevice(QPointer<LinkedDevicesState> self,
                                                 backend::Auth& auth) {
    backend::IdTokenResult token;
    try {
        token = co_await auth.getIdTokenResult(false);
    } catch (const std::exception&) {
        co_return;  // no mark: every row still reads as another computer
    }
    if (!self) co_return;
    self->thisDeviceId_ = token.claims.value(QStringLiteral("linkId"));
    // The list itself is unchanged, but the signal makes the page redraw its rows so that this
    // computer gets its mark.
    if (!self->thisDeviceId_.isEmpty()) emit self->computersChanged();
}

LinkedDevicesState::~LinkedDevicesState() = default;

QCoro::Task<> LinkedDevicesState::unlink(QString deviceId) {
    co_await repo_.unlink(uid_, deviceId);
}

QCoro::Task<> LinkedDevicesState::revoke(QString token) {
    if (uid_.isEmpty()) co_return;
    co_await repo_.revokePushToken(uid_, token);
}
