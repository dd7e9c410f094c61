#pragma once

#include <QObject>
#include <QPointer>

#include "platform/location_provider.h"

class QGeoPositionInfoSource;

namespace platform {

// Qt Positioning's default source, created on first use. Without any source the service
// reads as disabled; a source that refused access reads as denied for ever.
class DesktopLocationProvider final : public QObject, public LocationProvider {
    Q_OBJECT
public:
    explicit DesktopLocationProvider(QObject* parent = nullptr);
    ~DesktopLocationProvider() override;

    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> currentPosition() override;

private:
    QGeoPositionInfoSource* source();

    QPointer<QGeoPositionInfoSource> source_;
    bool sourceTried_ = false;
    bool accessRefused_ = false;
};

}  // namespace platform
