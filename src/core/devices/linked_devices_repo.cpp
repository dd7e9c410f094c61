#include "core/devices/linked_devices_repo.h"

#include <algorithm>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/snapshots.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/firestore_paths.h"

namespace {

std::optional<QString> textOf(const backend::DocumentSnapshot& d, const char* field) {
    const std::optional<QString> v = d.get(QString::fromLatin1(field)).asString();
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

std::optional<base::DateTime> timeOf(const backend::DocumentSnapshot& d, const char* field) {
    const auto t = d.get(QString::fromLatin1(field)).asTimestamp();
    if (!t) return std::nullopt;
    return t->toDateTime();
}

QString checkedId(const QString& id) {
    if (!FirestorePaths::isValidId(id))
        throw base::ArgumentError(QStringLiteral("Not a device id"));
    return id;
}

}  // namespace

LinkedDevicesRepo::LinkedDevicesRepo() : backend_(backend::Backend::instance()) {}

LinkedDevicesRepo& LinkedDevicesRepo::instance() {
    return base::Environment::current().get<LinkedDevicesRepo>();
}

base::Stream<QList<LinkedComputer>> LinkedDevicesRepo::watchComputers(const QString& uid) const {
    return FirestorePaths::current()
        .user(uid)
        .collection(QStringLiteral("linked_devices"))
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            QList<LinkedComputer> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                out.append(LinkedComputer{d.id(), textOf(d, "deviceName"), timeOf(d, "linkedAt"),
                                          textOf(d, "platform")});
            }
            return out;
        });
}

base::Stream<QList<PushDevice>> LinkedDevicesRepo::watchPushDevices(const QString& uid) const {
    return FirestorePaths::current()
        .user(uid)
        .collection(QStringLiteral("push_tokens"))
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            QList<PushDevice> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                out.append(PushDevice{d.id(), textOf(d, "platform"), timeOf(d, "updatedAt")});
            }
            std::stable_sort(out.begin(), out.end(), [](const PushDevice& a, const PushDevice& b) {
                if (!a.updatedAt || !b.updatedAt)
                    return a.updatedAt.has_value() && !b.updatedAt.has_value();
                return *a.updatedAt > *b.updatedAt;
            });
            return out;
        });
}

QCoro::Task<> LinkedDevicesRepo::unlink(QString uid, QString deviceId) const {
    co_await FirestorePaths::current()
        .user(uid)
        .collection(QStringLiteral("linked_devices"))
        .doc(checkedId(deviceId))
        .remove();
}

QCoro::Task<> LinkedDevicesRepo::revokePushToken(QString uid, QString token) const {
    co_await FirestorePaths::current()
        .user(uid)
        .collection(QStringLiteral("push_tokens"))
        .doc(checkedId(token))
        .remove();
}
