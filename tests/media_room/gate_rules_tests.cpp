/*
 * Checks which client requests gateRefusalOf lets pass and which it answers itself. An empty
 * result means the request passes; otherwise the result is the JSON answer to the client. Plugin
 * messages are tried by the request in their body, session requests by their verb alone.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "media_room/gate/gate_rules.h"

using namespace media_room;

namespace {

// Takes a QJsonValue so that a request can also be a number or null. All else stays fixed, so a
// differing result comes from the request.
QJsonObject gateMessage(const QJsonValue& request) {
    return {{"janus", "message"},
            {"session_id", 11},
            {"handle_id", 22},
            {"transaction", "t-1"},
            {"body", QJsonObject{{"request", request}, {"room", "ward-1"}}}};
}

}  // namespace

TEST(GateRules, ParticipantsMayJoinPublishAndSubscribeAndNothingElse) {
    for (const char* passes :
         {"join", "joinandconfigure", "configure", "publish", "unpublish", "leave", "start",
          "pause", "switch", "update", "subscribe", "unsubscribe"}) {
        SCOPED_TRACE(passes);
        EXPECT_FALSE(gateRefusalOf(gateMessage(passes)));
    }
    // The match is exact: "join" passes, while "JOIN" and "join " with a trailing space are
    // refused.
    for (const QJsonValue& refused :
         {QJsonValue("listparticipants"), QJsonValue("exists"), QJsonValue("list"),
          QJsonValue("kick"), QJsonValue("moderate"), QJsonValue("allowed"), QJsonValue("JOIN"),
          QJsonValue("join "), QJsonValue(""), QJsonValue(7), QJsonValue(QJsonValue::Null)}) {
        // A value that is no string gives an empty text here, so 7 and null trace like the empty
        // request.
        SCOPED_TRACE(refused.toString().toStdString());
        const auto answer = gateRefusalOf(gateMessage(refused));
        ASSERT_TRUE(answer);
        // Matched to the request as the server's own answer would be.
        EXPECT_EQ(answer->value("transaction").toString(), "t-1");
        // The sender is the request's own handle_id, 22.
        EXPECT_EQ(answer->value("sender").toInt(), 22);
        EXPECT_EQ(answer->value("plugindata")
                      .toObject()
                      .value("data")
                      .toObject()
                      .value("error_code")
                      .toInt(),
                  kGateRefused);
    }
    // A message without a body is refused; the session's own requests pass.
    EXPECT_TRUE(gateRefusalOf(QJsonObject{{"janus", "message"}}));
    for (const char* passes : {"create", "attach", "keepalive", "trickle", "detach", "destroy"})
        EXPECT_FALSE(gateRefusalOf(QJsonObject{{"janus", passes}}));
}
