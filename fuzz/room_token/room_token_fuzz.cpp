// A room access token, a passport, and a feed id with the display the server shows for it:
// whatever they hold, decoding answers nothing or what encodes back the same, no input passes
// for the backend's signature or the gate's key, and a feed is someone only under an id of
// that admission.
#include <cstdint>

#include "fuzz_input.h"
#include "media_room/call_token.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"

using namespace media_room;

namespace {

const RoomIdentitySigner& backendKey() {
    static const RoomIdentitySigner key = RoomIdentitySigner::generate();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList f = fuzz_input::fields(data, size, 3);
    const QString& text = f[0];

    if (const std::optional<CallToken> token = CallToken::decode(text)) {
        const std::optional<CallToken> again = CallToken::decode(token->encode());
        if (!again || again->gateKey != token->gateKey || again->passport != token->passport)
            fuzz_input::fail("token round trip", text);
        (void)token->identity();
        // Only the server's secret makes a key the gate takes.
        if (gateIdentityOf("fuzz-secret", *token) &&
            token->gateKey != gateKeyOf("fuzz-secret", token->passport))
            fuzz_input::fail("a key the secret did not make", text);
    }
    // Nobody but the backend signs: no input verifies with its key.
    if (verifyRoomIdentity(backendKey().publicKey(), text)) fuzz_input::fail("forged", text);
    if (const std::optional<RoomIdentity> claims = readRoomIdentity(text)) {
        const std::optional<RoomIdentity> signedBack =
            verifyRoomIdentity(backendKey().publicKey(), backendKey().sign(*claims));
        if (!signedBack || !(*signedBack == *claims)) fuzz_input::fail("claims round trip", text);
    }
    // A feed is someone only under an id of the admission its display names.
    if (const std::optional<RoomIdentity> who = identityOfFeed(f[1], f[2])) {
        if (!belongsToAdmission(f[1], who->feed)) fuzz_input::fail("feed of another", f[1]);
    }
    return 0;
}
