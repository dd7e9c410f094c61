/*
 * Reports the computer's position through Qt's default positioning source. source() creates that
 * object on first use, and the other methods work through it or through the remembered refusal.
 * currentPosition() requests a single update and turns the source's signals into a promise that
 * yields a position or one of several errors. A refusal seen there changes what checkPermission()
 * answers from then on.
 */
#include "platform/desktop_location_provider.h"

#include <QGeoPositionInfoSource>

#include "base/promise.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

// Half a minute for one fix, given to Qt in milliseconds.
constexpr int kFixTimeoutMs = 30000;

}  // namespace

DesktopLocationProvider::DesktopLocationProvider(QObject* parent) : QObject(parent) {}

DesktopLocationProvider::~DesktopLocationProvider() = default;

QGeoPositionInfoSource* DesktopLocationProvider::source() {
    // The flag records the attempt, not its success: when no source can be created, the null
    // result stands and creation is not repeated on each call.
    if (!sourceTried_) {
        sourceTried_ = true;
        // This object is the parent and so owns the source.
        source_ = QGeoPositionInfoSource::createDefaultSource(this);
        if (source_)
            source_->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    }
    return source_;
}

QCoro::Task<bool> DesktopLocationProvider::isServiceEnabled() {
    QGeoPositionInfoSource* s = source();
    co_return s && s->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<LocationPermission> DesktopLocationProvider::checkPermission() {
    // The desktop asks the user (if at all) inside its location service; what the program
    // learns is only whether that service refused it.
    co_return accessRefused_ ? LocationPermission::deniedForever : LocationPermission::whileInUse;
}

QCoro::Task<LocationPermission> DesktopLocationProvider::requestPermission() {
    co_return co_await checkPermission();
}

QCoro::Task<Position> DesktopLocationProvider::currentPosition() {
    QGeoPositionInfoSource* s = source();
    // A source may exist and still have no positioning method available, which counts as disabled
    // just as a missing source does.
    if (!s || s->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        throw LocationServiceDisabledError(QStringLiteral("Location services are disabled"));
    }
    // The error handler writes a member, so it checks through this pointer that the provider still
    // exists.
    QPointer<DesktopLocationProvider> self(this);
    base::Promise<QGeoPositionInfo> fix;
    // Ties the handlers to this call: when the coroutine ends they are disconnected, and later
    // updates do not reach it.
    QObject context;
    connect(s, &QGeoPositionInfoSource::positionUpdated, &context,
            [fix](const QGeoPositionInfo& info) mutable { fix.resolve(info); });
    connect(s, &QGeoPositionInfoSource::errorOccurred, &context,
            [fix, self](QGeoPositionInfoSource::Error error) mutable {
                switch (error) {
                    case QGeoPositionInfoSource::AccessError:
                        // Nothing sets this back, so the refusal lasts as long as this object
                        // does.
                        if (self) self->accessRefused_ = true;
                        fix.reject(std::make_exception_ptr(
                            PermissionDeniedError(QStringLiteral("Location access was refused"))));
                        break;
                    case QGeoPositionInfoSource::ClosedError:
                        fix.reject(std::make_exception_ptr(LocationServiceDisabledError(
                            QStringLiteral("Location services are disabled"))));
                        break;
                    case QGeoPositionInfoSource::UpdateTimeoutError:
                        fix.reject(std::make_exception_ptr(UnavailableError(
                            QStringLiteral("No position could be found in time"))));
                        break;
                    // Not a failure, so the promise stays open for a position or a real error.
                    case QGeoPositionInfoSource::NoError:
                        break;
                    default:
                        fix.reject(std::make_exception_ptr(
                            UnavailableError(QStringLiteral("No position available"))));
                }
            });
    rejectWhenDestroyed(s, &context, fix, QStringLiteral("The location source"));
    // Requested only after all handlers are connected, so an answer that comes at once is not
    // missed. When the time runs out the source reports UpdateTimeoutError, handled above.
    s->requestUpdate(kFixTimeoutMs);
    // A rejected promise throws here, so the lines below run only with a position.
    const QGeoPositionInfo info = co_await fix;
    Position position{info.coordinate().latitude(), info.coordinate().longitude(), std::nullopt};
    // Not every source knows its accuracy; the field then stays empty, which differs from an
    // accuracy of 0 metres.
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        position.accuracyMeters = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    co_return position;
}

}  // namespace platform
