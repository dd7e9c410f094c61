#pragma once

#include <QVariant>

#include "ui/route_args.h"

// What opens the screen of a call being placed: the call, the name shown, its kind, whether
// this member rings, and the starting state of microphone and camera.
struct StartCallRouteArgs final {
    QString callId;
    QString peerName = QStringLiteral("Unknown");
    bool isVideo = false;
    bool isCaller = false;
    bool initialMicOn = true;
    bool initialCamOn = true;

    [[nodiscard]] static StartCallRouteArgs from(const QVariant& extra);
    [[nodiscard]] QVariantMap toExtra() const;
    [[nodiscard]] RouteArgLines lines() const;
};
