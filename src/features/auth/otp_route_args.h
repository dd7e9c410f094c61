#pragma once

#include <QVariant>
#include <optional>

#include "ui/route_args.h"

// What opens the code screen: the number the code went to, the verification in progress and
// the token that lets the code be sent again.
struct OtpRouteArgs final {
    QString phoneE164;
    QString verificationId;
    std::optional<qint64> resendToken;

    [[nodiscard]] static OtpRouteArgs from(const QVariant& extra);
    // The extra that opens the code screen; no resend token when there is none.
    [[nodiscard]] QVariantMap toExtra() const;
    [[nodiscard]] RouteArgLines lines() const;
};
