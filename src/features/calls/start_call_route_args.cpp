#include "features/calls/start_call_route_args.h"

namespace {

const QString kCallId = QStringLiteral("callId");
const QString kPeerName = QStringLiteral("peerName");
const QString kIsVideo = QStringLiteral("isVideo");
const QString kIsCaller = QStringLiteral("isCaller");
const QString kInitialMicOn = QStringLiteral("initialMicOn");
const QString kInitialCamOn = QStringLiteral("initialCamOn");

}  // namespace

StartCallRouteArgs StartCallRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    StartCallRouteArgs args;
    args.callId = route_args::text(map, kCallId);
    args.peerName = route_args::text(map, kPeerName, QStringLiteral("Unknown"));
    args.isVideo = route_args::flag(map, kIsVideo, false);
    args.isCaller = route_args::flag(map, kIsCaller, false);
    args.initialMicOn = route_args::flag(map, kInitialMicOn, true);
    args.initialCamOn = route_args::flag(map, kInitialCamOn, true);
    return args;
}

QVariantMap StartCallRouteArgs::toExtra() const {
    return {{kCallId, callId},     {kPeerName, peerName},         {kIsVideo, isVideo},
            {kIsCaller, isCaller}, {kInitialMicOn, initialMicOn}, {kInitialCamOn, initialCamOn}};
}

RouteArgLines StartCallRouteArgs::lines() const {
    return {{kCallId, callId},
            {kPeerName, peerName},
            {kIsVideo, route_args::yesNo(isVideo)},
            {kInitialMicOn, route_args::yesNo(initialMicOn)},
            {kInitialCamOn, route_args::yesNo(initialCamOn)}};
}
