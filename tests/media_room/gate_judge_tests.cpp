// The gate's judgement of a participant's connection, without a server: what it forwards is
// what it read and judged, written anew; whatever names an id, a display, a secret, another
// room or another connection's session, in any spelling the server accepts, is refused.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "media_room/call_token.h"
#include "media_room/gate/gate_judge.h"
#include "media_room/gate/gate_reader.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"

using namespace media_room;

namespace {

constexpr qint64 kNow = 10'000;
const QByteArray kSecret = "server-secret";

const RoomIdentitySigner& backendKey() {
    static const RoomIdentitySigner key = RoomIdentitySigner::generate();
    return key;
}

QString tokenOf(const QString& uid, const QString& room = "ward-1", const QString& admission = {},
                qint64 expiresAt = kNow + 300, const QByteArray& secret = kSecret) {
    const QString passport = backendKey().sign(
        RoomIdentity{uid, "Dr " + uid, "attendee", room,
                     admission.isEmpty() ? "adm" + uid : admission, kNow - 10, expiresAt});
    return CallToken{passport, gateKeyOf(secret, passport)}.encode();
}

QByteArray text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class GateJudgeTest : public ::testing::Test {
protected:
    GateJudgeTest() : judge_(kSecret, [] { return kNow; }) {}

    // A session and a handle of the connection, as the server answered them.
    void open(const QString& token) {
        token_ = token;
        ASSERT_TRUE(
            judge_.judge(text({{"janus", "create"}, {"transaction", "c"}, {"token", token}}))
                .forward);
        judge_.heard(
            text({{"janus", "success"}, {"transaction", "c"}, {"data", QJsonObject{{"id", 11}}}}));
        ASSERT_TRUE(judge_
                        .judge(text({{"janus", "attach"},
                                     {"transaction", "a"},
                                     {"session_id", 11},
                                     {"token", token},
                                     {"plugin", "janus.plugin.videoroom"}}))
                        .forward);
        judge_.heard(text({{"janus", "success"},
                           {"transaction", "a"},
                           {"session_id", 11},
                           {"data", QJsonObject{{"id", 22}}}}));
    }
    QJsonObject message(const QJsonObject& body) const {
        return {{"janus", "message"}, {"transaction", "m"}, {"session_id", 11},
                {"handle_id", 22},    {"token", token_},    {"body", body}};
    }
    // What reaches the server of `request`, or nothing when the gate answered it itself.
    std::optional<QJsonObject> forwarded(const QByteArray& request) {
        const GateJudge::Verdict v = judge_.judge(request);
        if (!v.forward) return std::nullopt;
        return QJsonDocument::fromJson(*v.forward).object();
    }
    std::optional<QJsonObject> forwarded(const QJsonObject& request) {
        return forwarded(text(request));
    }

    GateJudge judge_;
    QString token_;
};

QJsonObject join(const QString& room = "ward-1") {
    return {{"request", "join"}, {"ptype", "publisher"}, {"room", room}};
}

}  // namespace

// A join gets its id and display from the connection's admission, and the server token only
// the gate holds; nothing the participant sent reaches the server unread.
TEST_F(GateJudgeTest, AJoinIsGivenTheAdmissionsIdAndDisplayAndTheServerToken) {
    open(tokenOf("ana"));
    const std::optional<QJsonObject> out = forwarded(message(join()));
    ASSERT_TRUE(out);
    const QJsonObject body = out->value("body").toObject();
    const RoomIdentity ana = *readRoomIdentity(CallToken::decode(token_)->passport);
    EXPECT_TRUE(belongsToAdmission(body.value("id").toString(), "admana"));
    const std::optional<RoomIdentity> shown =
        identityOfFeed(body.value("id").toString(), body.value("display").toString());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->uid, "ana");
    EXPECT_EQ(shown->name, "Dr ana");
    const QString serverToken = serverTokenOf(kSecret, CallToken::decode(token_)->passport);
    EXPECT_EQ(body.value("token").toString(), serverToken);
    EXPECT_EQ(out->value("token").toString(), serverToken);
    // Each join its own id.
    EXPECT_NE(forwarded(message(join()))->value("body").toObject().value("id"), body.value("id"));
    // A subscription is the participant's too; the rest goes on as it was asked.
    const std::optional<QJsonObject> sub =
        forwarded(message({{"request", "join"},
                           {"ptype", "subscriber"},
                           {"room", "ward-1"},
                           {"streams", QJsonArray{QJsonObject{{"feed", "admben-1"}}}},
                           {"private_id", 5}}));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->value("body").toObject().value("token").toString(), serverToken);
    EXPECT_FALSE(sub->value("body").toObject().contains("id"));
    EXPECT_EQ(sub->value("body").toObject().value("private_id").toInt(), 5);
    (void)ana;
}

// Whatever a modified client asks beyond joining, publishing, subscribing and leaving, or names
// of who it is, or reaches past its own connection, is answered by the gate and never reaches
// the server, in every spelling the server would read.
TEST_F(GateJudgeTest, WhatNamesWhoItIsOrReachesBeyondItsConnectionIsRefused) {
    open(tokenOf("ana"));
    const auto withBody = [&](const QJsonObject& body) { return text(message(body)); };
    const auto joinWith = [&](const char* key, const QJsonValue& v) {
        QJsonObject body = join();
        body.insert(QLatin1String(key), v);
        return withBody(body);
    };
    QJsonObject otherSession = message(join());
    otherSession["session_id"] = 12;
    QJsonObject otherHandle = message(join());
    otherHandle["handle_id"] = 23;
    QJsonObject capitals = message(join());
    capitals["janus"] = "MESSAGE";
    capitals["body"] = QJsonObject{{"request", "LISTPARTICIPANTS"}, {"room", "ward-1"}};
    QByteArray deep =
        "{\"janus\":\"message\",\"transaction\":\"m\",\"session_id\":11,"
        "\"handle_id\":22,\"body\":{\"request\":\"listparticipants\",\"x\":";
    deep += QByteArray(1100, '[') + QByteArray(1100, ']') + "}}";
    QByteArray huge = text(message(join()));
    huge.insert(huge.size() - 1, ",\"pad\":\"" + QByteArray(kMaxGateRequestBytes, 'x') + "\"");
    const struct {
        const char* name;
        QByteArray request;
    } cases[] = {
        {"an id of its choosing", joinWith("id", "admchief-1")},
        {"a number for an id", joinWith("id", 7)},
        {"a display of its choosing", joinWith("display", assignedDisplay({"chief"}))},
        {"another room", withBody(join("ward-2"))},
        {"a join naming no room", withBody({{"request", "join"}, {"ptype", "publisher"}})},
        {"a kind of join no participant makes", joinWith("ptype", "listener")},
        {"a server token of its own", joinWith("token", "1,janus,x:sig")},
        {"the room's secret", joinWith("secret", "guess")},
        {"join and configure",
         withBody({{"request", "JoinAndConfigure"}, {"ptype", "publisher"}, {"room", "ward-1"}})},
        {"a display changed later", withBody({{"request", "configure"}, {"display", "Dr Chief"}})},
        {"a display with its media", withBody({{"request", "publish"}, {"display", "Dr Chief"}})},
        {"a recording of its own", withBody({{"request", "configure"}, {"record", true}})},
        {"who is in the room", withBody({{"request", "listparticipants"}, {"room", "ward-1"}})},
        {"whether a room exists", withBody({{"request", "exists"}, {"room", "ward-2"}})},
        {"the list of rooms", withBody({{"request", "list"}})},
        {"a kick", withBody({{"request", "kick"}, {"room", "ward-1"}})},
        {"in capitals", text(capitals)},
        {"a request in mixed case",
         withBody({{"request", "ListParticipants"}, {"room", "ward-1"}})},
        {"a body that is no object", text([&] {
             QJsonObject m = message(join());
             m["body"] = "join";
             return m;
         }())},
        {"another connection's session", text(otherSession)},
        {"another connection's handle", text(otherHandle)},
        {"a session taken over",
         text({{"janus", "claim"}, {"transaction", "t"}, {"session_id", 11}, {"token", token_}})},
        {"another plugin", text({{"janus", "attach"},
                                 {"transaction", "t"},
                                 {"session_id", 11},
                                 {"token", token_},
                                 {"plugin", "janus.plugin.streaming"}})},
        {"nested past the gate's depth", deep},
        {"past the gate's size", huge},
        {"no JSON", "{\"janus\":\"message\","},
        {"no object", "[1,2]"},
        // The server's reader refuses a NUL; a name cut at one would be another name.
        {"a NUL in a name",
         text(message({{"request", "configure"}, {QString("i") + QChar(0) + "d", 7}}))},
        {"a NUL in a text",
         text(message({{"request", "configure"},
                       {"descriptions",
                        QJsonArray{QJsonObject{
                            {"mid", "0"}, {"description", QString("x") + QChar(0) + "y"}}}}}))},
        {"no transaction", text([&] {
             QJsonObject m = message(join());
             m.remove("transaction");
             return m;
         }())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(forwarded(c.request));
    }
    // Keys named twice reach the server as the gate read them: once.
    const QByteArray twice =
        "{\"janus\":\"message\",\"transaction\":\"m\",\"session_id\":11,\"handle_id\":22,"
        "\"token\":\"" +
        token_.toLatin1() +
        "\",\"body\":{\"request\":\"join\",\"ptype\":\"publisher\",\"room\":\"ward-1\","
        "\"request\":\"listparticipants\"}}";
    const std::optional<QJsonObject> out = forwarded(twice);
    if (out) EXPECT_EQ(out->value("body").toObject().value("request").toString(), "join");
    if (out) EXPECT_EQ(QJsonDocument(*out).toJson().count("\"request\""), 1);
    // The server's own session verbs in capitals are read as the server reads them.
    EXPECT_EQ(
        forwarded(
            {{"janus", "KeepAlive"}, {"transaction", "k"}, {"session_id", 11}, {"token", token_}})
            ->value("janus")
            .toString(),
        "keepalive");
}

// The connection stands for the admission its first token names: a token of anyone else, a
// changed one, one the server's secret did not key, or one that ran out is refused; a renewal
// of the same admission is taken up.
TEST_F(GateJudgeTest, AConnectionStandsForTheOneAdmissionItWasOpenedWith) {
    const QString ana = tokenOf("ana");
    open(ana);
    QJsonObject keepalive{{"janus", "keepalive"}, {"transaction", "k"}, {"session_id", 11}};
    const auto with = [&](const QString& token) {
        QJsonObject k = keepalive;
        k["token"] = token;
        return forwarded(k);
    };
    CallToken changed = *CallToken::decode(ana);
    changed.passport = backendKey().sign(
        RoomIdentity{"chief", "Dr Chief", "host", "ward-1", "admana", kNow - 10, kNow + 300});
    const struct {
        const char* name;
        QString token;
    } refused[] = {
        {"another member's", tokenOf("ben")},
        {"the same member in another room", tokenOf("ana", "ward-2")},
        {"another admission of the same member", tokenOf("ana", "ward-1", "admana2")},
        {"another passport under this key", changed.encode()},
        {"keyed by another server's secret",
         tokenOf("ana", "ward-1", {}, kNow + 300, "other-secret")},
        {"run out", tokenOf("ana", "ward-1", {}, kNow - GateJudge::kExpiryGraceSeconds - 1)},
        {"none", QString()},
        {"not a token", "garbage"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(with(c.token));
    }
    const QString renewed = tokenOf("ana", "ward-1", {}, kNow + 600);
    const std::optional<QJsonObject> out = with(renewed);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->value("token").toString(),
              serverTokenOf(kSecret, CallToken::decode(renewed)->passport));
    // A first token that is no good opens no connection at all.
    GateJudge fresh(kSecret, [] { return kNow; });
    EXPECT_FALSE(fresh
                     .judge(text({{"janus", "create"},
                                  {"transaction", "c"},
                                  {"token", tokenOf("ana", "ward-1", {}, kNow + 300, "x")}}))
                     .forward);
    EXPECT_FALSE(fresh.admission());
}
