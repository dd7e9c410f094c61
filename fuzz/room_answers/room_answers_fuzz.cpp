// The media server's answers and events as other participants fill them (their ids, displays
// and stream descriptions): the readers keep only what names a feed and a stream of a known
// kind.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

#include "fuzz_input.h"
#include "media_room/room_answers.h"

using namespace media_room;

namespace {

// Parses the input as JSON and passes its arrays to the publisher and subscription readers, then
// tests each entry they return. Entries the readers drop pass unnoticed; only a kept entry that
// breaks a rule aborts. The lists are taken from a bare array, or from the two places an object
// can hold them.
void checkPublishers(const QJsonArray& list) {
    for (const Publisher& p : readPublishers(list)) {
        if (p.id.isEmpty()) fuzz_input::fail("publisher without an id");
        for (const PublishedStream& s : p.streams) {
            if (s.mid.isEmpty()) fuzz_input::fail("stream without a mid");
            const bool data = s.kind == QLatin1String("data");
            // The two must agree in both directions: kind "data" described as "cam" fails, and so
            // does kind "audio" described as "data".
            if (data != (s.description == QLatin1String("data")))
                fuzz_input::fail("data stream", s.description);
            if (!data && s.kind != QLatin1String("audio") && s.kind != QLatin1String("video"))
                fuzz_input::fail("kind", s.kind);
        }
    }
}

void checkSubscription(const QJsonArray& list) {
    for (const SubscribedStream& s : readSubscription(list)) {
        if (s.mid.isEmpty() || s.feedId.isEmpty()) fuzz_input::fail("m-line without a feed");
        if (s.kind == QLatin1String("data")) fuzz_input::fail("data m-line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A bare array goes to both readers, so a short input reaches them without any wrapping.
    if (doc.isArray()) {
        checkPublishers(doc.array());
        checkSubscription(doc.array());
        return 0;
    }
    // Text that is not JSON gives an empty object here, and missing levels below do the same, so
    // the readers then get empty arrays.
    const QJsonObject o = doc.object();
    const QJsonObject plugin =
        o.value(QLatin1String("plugindata")).toObject().value(QLatin1String("data")).toObject();
    for (const QJsonObject& in : {o, plugin}) {
        checkPublishers(in.value(QLatin1String("publishers")).toArray());
        checkSubscription(in.value(QLatin1String("streams")).toArray());
    }
    return 0;
}
