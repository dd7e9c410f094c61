#include "core/meetings/meeting_control_service.h"

#include "backend/backend.h"
#include "backend/functions.h"
#include "base/environment.h"

namespace {

const QString kMeetingId = QStringLiteral("meetingId");
const QString kTarget = QStringLiteral("targetIdentity");

}  // namespace

MeetingControlService::MeetingControlService() : backend_(backend::Backend::instance()) {}

MeetingControlService& MeetingControlService::instance() {
    return base::Environment::current().get<MeetingControlService>();
}

QCoro::Task<backend::Fields> MeetingControlService::call(QString name, backend::Fields arguments) {
    // The backend's functions client is the one of the deployment's region.
    co_return co_await backend_.functions().call(std::move(name), std::move(arguments));
}

QCoro::Task<backend::Fields> MeetingControlService::endForAll(QString meetingId) {
    return call(QStringLiteral("endMeetingForAll"), {{kMeetingId, meetingId}});
}

QCoro::Task<backend::Fields> MeetingControlService::leave(QString meetingId) {
    return call(QStringLiteral("leaveMeeting"), {{kMeetingId, meetingId}});
}

QCoro::Task<backend::Fields> MeetingControlService::raiseHand(QString meetingId, bool raised) {
    return call(QStringLiteral("setHandRaised"),
                {{kMeetingId, meetingId}, {QStringLiteral("raised"), raised}});
}

QCoro::Task<backend::Fields> MeetingControlService::lowerHandOf(QString meetingId,
                                                                QString identity) {
    return call(QStringLiteral("setHandRaised"),
                {{kMeetingId, meetingId}, {QStringLiteral("raised"), false}, {kTarget, identity}});
}

QCoro::Task<backend::Fields> MeetingControlService::removeParticipant(QString meetingId,
                                                                      QString identity,
                                                                      bool block) {
    return call(QStringLiteral("removeParticipant"),
                {{kMeetingId, meetingId}, {kTarget, identity}, {QStringLiteral("block"), block}});
}

QCoro::Task<backend::Fields> MeetingControlService::promote(QString meetingId, QString identity,
                                                            QString role) {
    return call(QStringLiteral("promoteParticipant"),
                {{kMeetingId, meetingId}, {kTarget, identity}, {QStringLiteral("role"), role}});
}

QCoro::Task<backend::Fields> MeetingControlService::demote(QString meetingId, QString identity) {
    return call(QStringLiteral("demoteParticipant"),
                {{kMeetingId, meetingId}, {kTarget, identity}});
}

QCoro::Task<backend::Fields> MeetingControlService::muteParticipant(QString meetingId,
                                                                    QString identity, bool muted) {
    return call(QStringLiteral("muteParticipant"),
                {{kMeetingId, meetingId}, {kTarget, identity}, {QStringLiteral("muted"), muted}});
}

QCoro::Task<backend::Fields> MeetingControlService::muteAll(QString meetingId) {
    return call(QStringLiteral("muteAll"),
                {{kMeetingId, meetingId}, {QStringLiteral("exceptStaff"), true}});
}

QCoro::Task<backend::Fields> MeetingControlService::lock(QString meetingId, bool locked) {
    return call(QStringLiteral("lockMeeting"),
                {{kMeetingId, meetingId}, {QStringLiteral("locked"), locked}});
}

QCoro::Task<backend::Fields> MeetingControlService::startRecording(QString meetingId) {
    return call(QStringLiteral("startRecording"), {{kMeetingId, meetingId}});
}

QCoro::Task<backend::Fields> MeetingControlService::stopRecording(QString meetingId) {
    return call(QStringLiteral("stopRecording"), {{kMeetingId, meetingId}});
}

QCoro::Task<backend::Fields> MeetingControlService::joinWithPasscode(QString meetingId,
                                                                     QString passcode) {
    return call(QStringLiteral("joinWithPasscode"),
                {{kMeetingId, meetingId}, {QStringLiteral("passcode"), passcode}});
}
