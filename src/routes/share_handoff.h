#pragma once

#include <QList>

#include "routes/share_location.h"

// Where the router hands a file that the operating system gave it as a location: the share
// intake, which opens the share target once a member is signed in. The intake service
// provides it through the environment once it exists; until then the interim one below
// opens the share target at once for a signed-in member.
class ShareHandoff {
public:
    virtual ~ShareHandoff() = default;

    [[nodiscard]] static ShareHandoff& instance();

    virtual void handOver(QList<ShareTargetFile> files) = 0;
};

// Lets the share intake reach the root navigator (its current page and the share target),
// unless something else already does.
void provideShareNavigator();
