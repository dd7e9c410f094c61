// A room access token, a passport as another participant's feed shows it, and a feed id
// against a passport's chain: whatever they hold, decoding answers nothing or what encodes back
// the same, no input passes for the backend's signature, and an id passes only as one of the
// chain's.
#include <cstdint>

#include "fuzz_input.h"
#include "media_room/call_token.h"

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
        if (!again || again->serverToken != token->serverToken ||
            again->passport != token->passport || again->feedSeed != token->feedSeed)
            fuzz_input::fail("token round trip", text);
        (void)token->identity();
        // The holder's own ids pass for its chain.
        const QString anchor = feedAnchorOf(token->seed());
        if (!isFeedOf(feedIdAt(token->seed(), 1), anchor)) fuzz_input::fail("own feed id");
    }
    // Nobody but the backend signs: no input verifies with its key.
    if (verifyRoomIdentity(backendKey().publicKey(), text)) fuzz_input::fail("forged", text);
    if (const std::optional<RoomIdentity> claims = readRoomIdentity(text)) {
        const std::optional<RoomIdentity> signedBack =
            verifyRoomIdentity(backendKey().publicKey(), backendKey().sign(*claims));
        if (!signedBack || !(*signedBack == *claims)) fuzz_input::fail("claims round trip", text);
    }
    if (isFeedOf(f[1], f[2])) {
        bool ok = false;
        const int index = f[1].section(u'-', 1).toInt(&ok);
        if (!ok || index < 1 || index > kFeedsPerAdmission) fuzz_input::fail("index", f[1]);
    }
    return 0;
}
