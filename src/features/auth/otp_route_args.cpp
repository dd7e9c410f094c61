/*
 * Packs the arguments of a route into a variant map and reads them back under the same three keys,
 * and lists them with the id and the token shown only as present or absent.
 */
#include "features/auth/otp_route_args.h"

namespace {

const QString kPhoneE164 = QStringLiteral("phoneE164");
const QString kVerificationId = QStringLiteral("verificationId");
const QString kResendToken = QStringLiteral("resendToken");

}  // namespace

OtpRouteArgs OtpRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    OtpRouteArgs args;
    args.phoneE164 = route_args::text(map, kPhoneE164);
    args.verificationId = route_args::text(map, kVerificationId);
    args.resendToken = route_args::integer(map, kResendToken);
    return args;
}

QVariantMap OtpRouteArgs::toExtra() const {
    QVariantMap extra{{kPhoneE164, phoneE164}, {kVerificationId, verificationId}};
    // The test is for presence, not value: a token of 0 still goes into the map, while an absent
    // one leaves its key out.
    if (resendToken) extra.insert(kResendToken, *resendToken);
    return extra;
}

RouteArgLines OtpRouteArgs::lines() const {
    // The verification id is a credential of the sign-in in progress: only whether it is there.
    return {{kPhoneE164, phoneE164},
            {kVerificationId,
             verificationId.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("(given)")},
            {kResendToken, resendToken ? QStringLiteral("(given)") : QStringLiteral("(none)")}};
}
