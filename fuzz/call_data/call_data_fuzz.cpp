// An in-call data message from another participant: whatever it holds, the decoder either
// drops it or gives a message within the limits, whose own encoding reads back the same.
#include <cmath>
#include <cstdint>

#include "features/room/call_data_message.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<CallDataMessage> message = CallDataMessage::decode(payload);
    if (!message) return 0;
    if (message->kind == CallDataMessage::Kind::Chat &&
        (message->text.isEmpty() || message->text.size() > CallDataMessage::kMaxChatChars))
        fuzz_input::fail("chat text", message->text);
    if (message->kind == CallDataMessage::Kind::Reaction && message->text.isEmpty()) fuzz_input::fail("emoji");
    const WhiteboardStroke& s = message->stroke;
    if (s.points.size() > WhiteboardStroke::kMaxPoints) fuzz_input::fail("points");
    if (!(s.width >= WhiteboardStroke::kMinWidth && s.width <= WhiteboardStroke::kMaxWidth)) fuzz_input::fail("width");
    for (const QPointF& p : s.points) {
        if (!(p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1)) fuzz_input::fail("point");
    }
    // Strokes and clears carry no name.
    const bool named = message->kind == CallDataMessage::Kind::Chat || message->kind == CallDataMessage::Kind::Reaction ||
                       message->kind == CallDataMessage::Kind::WhiteboardOpen;
    const std::optional<CallDataMessage> again = CallDataMessage::decode(message->encode());
    if (!again || again->kind != message->kind || again->text != message->text ||
        (named && again->name != message->name) ||
        again->open != message->open || again->stroke.color != s.color ||
        again->stroke.points.size() != s.points.size())
        fuzz_input::fail("round trip", QString::fromUtf8(message->encode()));
    return 0;
}
