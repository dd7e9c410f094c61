#include "features/settings/linked_devices_state.h"

#include "backend/auth.h"
#include "backend/backend.h"

LinkedDevicesState::LinkedDevicesState(QObject* parent)
    : QObject(parent), repo_(LinkedDevicesRepo::instance()) {
    const auto user = backend::Backend::instance().auth().currentUser();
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
            pushDevices_ = QList<PushDevice>{};
            emit pushDevicesChanged();
        });
}

LinkedDevicesState::~LinkedDevicesState() = default;

QCoro::Task<> LinkedDevicesState::unlink(QString deviceId) {
    co_await repo_.unlink(uid_, deviceId);
}

QCoro::Task<> LinkedDevicesState::revoke(QString token) {
    if (uid_.isEmpty()) co_return;
    co_await repo_.revokePushToken(uid_, token);
}
