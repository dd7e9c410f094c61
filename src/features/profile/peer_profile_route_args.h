#pragma once

#include <QVariant>

#include "ui/route_args.h"

// What opens another member's profile: their uid.
struct PeerProfileRouteArgs final {
    QString uid;

    [[nodiscard]] static PeerProfileRouteArgs from(const QVariant& extra);
    [[nodiscard]] QVariantMap toExtra() const;
    [[nodiscard]] RouteArgLines lines() const;
};
