// Locations from links and the route table's patterns: matching never fails, parameters
// are decoded text without a "/", and the home route's tab query is a number or nothing.
#include <cstdint>

#include "features/chat/chat_route_args.h"
#include "features/home/home_route_args.h"
#include "fuzz_input.h"
#include "ui/route_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QList<ui::RoutePattern> patterns = [] {
        QList<ui::RoutePattern> out;
        for (const char* p :
             {"/", "/home", "/u/:username", "/g/:groupId", "/m/:id", "/chat", "/call/:callId",
              "/meeting/:meetingId/lobby", "/profile/:uid", "/share"}) {
            out.append(ui::RoutePattern(QString::fromLatin1(p)));
        }
        return out;
    }();
    const QStringList parts = fuzz_input::fields(data, size, 2);
    const QString& location = parts[0];
    for (const ui::RoutePattern& pattern : patterns) {
        const auto params = pattern.match(location);
        const auto args = pattern.args(location, parts[1]);
        if (params.has_value() != args.has_value())
            fuzz_input::fail("match and args disagree", location);
        if (!args) continue;
        (void)HomeRouteArgs::from(*args).lines();
    }
    (void)ChatRouteArgs::from(QVariantMap{{QStringLiteral("chatId"), parts[1]}}).lines();
    return 0;
}
