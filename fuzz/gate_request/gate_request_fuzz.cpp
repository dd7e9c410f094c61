// What a participant sends the gate, held against the media server's own reading (the JSON
// library the server parses with): whatever the gate forwards, the server reads exactly as the
// gate judged it — once, with no key twice, a participant's request in the server's own
// spelling, a join under the gate's id and display only, in the connection's room and with the
// server token the gate put in.
#include <jansson.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "media_room/call_token.h"
#include "media_room/gate/gate_judge.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"

using namespace media_room;

namespace {

// One GateJudge with a stopped clock serves every input in the process, with its session and
// handle already opened by a scripted exchange. Each input is judged as a participant's message,
// and one that is not forwarded ends the run at once. A forwarded text is parsed again with
// jansson and compared with the identity, room and server token that the connection was set up
// with. The first mismatch aborts the process, so later checks can build on earlier ones.
constexpr qint64 kNow = 10'000;
const QByteArray kSecret = "fuzz-secret";

// Both tokens derive from the same passport and kSecret: token is what the participant presents,
// serverToken is what must stand in the forwarded text.
struct Connection {
    GateJudge judge{kSecret, [] { return kNow; }};
    QString token;
    QString serverToken;
};

// A connection with one session (11) and one handle (22) of ana's admission in ward-1.
Connection& opened() {
    // Runs once, on the first input. The object is never deleted, so the references handed out
    // stay valid until the process ends.
    static Connection* c = [] {
        auto* made = new Connection;
        static const RoomIdentitySigner key = RoomIdentitySigner::generate();
        // The key is generated anew in each process, so a saved input cannot carry this passport's
        // token and writes "$TOKEN" instead. The two times, 9,990 and 13,600, lie on either side
        // of the judge's clock at 10,000.
        const QString passport = key.sign(
            RoomIdentity{"ana", "Dr Ana", "attendee", "ward-1", "admana", kNow - 10, kNow + 3600});
        made->token = CallToken{passport, gateKeyOf(kSecret, passport)}.encode();
        made->serverToken = serverTokenOf(kSecret, passport);
        const auto text = [](const QJsonObject& o) {
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        (void)made->judge.judge(
            text({{"janus", "create"}, {"transaction", "c"}, {"token", made->token}}));
        // The answer repeats transaction "c" of the create just judged. It has to be heard before
        // the attach below, which names session 11.
        made->judge.heard(
            text({{"janus", "success"}, {"transaction", "c"}, {"data", QJsonObject{{"id", 11}}}}));
        (void)made->judge.judge(text({{"janus", "attach"},
                                      {"transaction", "a"},
                                      {"session_id", 11},
                                      {"token", made->token},
                                      {"plugin", "janus.plugin.videoroom"}}));
        made->judge.heard(
            text({{"janus", "success"}, {"transaction", "a"}, {"data", QJsonObject{{"id", 22}}}}));
        return made;
    }();
    return *c;
}

// An absent key and a value that is no string both read as empty, so a room of 5 fails the
// comparison with "ward-1". The looked-up value is borrowed from its object and must not be
// released here.
QString stringAt(json_t* object, const char* key) {
    json_t* v = json_object_get(object, key);
    return json_is_string(v) ? QString::fromUtf8(json_string_value(v)) : QString();
}

void check(bool ok, const char* what, const QByteArray& forwarded) {
    if (!ok) fuzz_input::fail(what, QString::fromUtf8(forwarded));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Connection& c = opened();
    // The fuzzer's text, with the connection's token wherever it says "$TOKEN".
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    text.replace("$TOKEN", c.token.toLatin1());
    const GateJudge::Verdict verdict = c.judge.judge(text);
    if (!verdict.forward) return 0;
    const QByteArray& out = *verdict.forward;
    json_error_t error;
    // Without the duplicate flag jansson would quietly keep the last of two equal keys; with it,
    // such a text fails to parse and is reported below.
    json_t* root = json_loadb(out.constData(), size_t(out.size()), JSON_REJECT_DUPLICATES, &error);
    check(root && json_is_object(root), "the server cannot read what the gate forwards", out);
    const QString verb = stringAt(root, "janus");
    // A missing verb, or one that is no string, is empty and fails here too. "Attach" fails
    // because it differs from "attach".
    check(verb == verb.toLower() && !verb.isEmpty(), "a verb not in the server's spelling", out);
    if (verb != QLatin1String("ping") && verb != QLatin1String("info"))
        check(stringAt(root, "token") == c.serverToken, "not the gate's server token", out);
    // Presence alone counts: a key holding JSON null is still found, and fails.
    check(!json_object_get(root, "apisecret") && !json_object_get(root, "admin_secret"),
          "a secret forwarded", out);
    if (json_t* body = json_object_get(root, "body")) {
        check(json_is_object(body), "a body that is no object", out);
        const QString request = stringAt(body, "request");
        check(request == request.toLower(), "a request not in the server's spelling", out);
        for (const char* never : {"secret", "admin_key", "allowed", "record", "filename"})
            check(!json_object_get(body, never), "a key only the stand-in names", out);
        check(request != QLatin1String("listparticipants") && request != QLatin1String("exists") &&
                  request != QLatin1String("kick") && request != QLatin1String("moderate") &&
                  request != QLatin1String("joinandconfigure"),
              "an owner's request forwarded", out);
        // A body may leave the room out, but one that is there must be the string "ward-1".
        if (json_object_get(body, "room"))
            check(stringAt(body, "room") == QLatin1String("ward-1"), "another room", out);
        // A join with any other ptype, or none, takes the else branch, where id and display must
        // both be absent.
        const bool publisherJoin = request == QLatin1String("join") &&
                                   stringAt(body, "ptype") == QLatin1String("publisher");
        if (publisherJoin) {
            // Reads the pair back into an identity, which must give the uid and feed signed into
            // the passport.
            const std::optional<RoomIdentity> who =
                identityOfFeed(stringAt(body, "id"), stringAt(body, "display"));
            check(who && who->uid == QLatin1String("ana") && who->feed == QLatin1String("admana"),
                  "a join under an id or display not the gate's", out);
        } else {
            check(!json_object_get(body, "id") && !json_object_get(body, "display"),
                  "an id or display a participant named", out);
        }
        if (request == QLatin1String("join"))
            check(stringAt(body, "token") == c.serverToken, "a join with another token", out);
    }
    // Releases the whole tree, body included, so it comes after the last lookup.
    json_decref(root);
    return 0;
}
