#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/sharing/incoming_share_file.h"

// What the share intake needs of the router. The app shell provides it to the environment
// once its navigator exists; until then shared files wait.
class ShareNavigator {
public:
    virtual ~ShareNavigator() = default;

    // The path of the router's current location ("/" while the splash shows), or none when
    // it cannot be read.
    [[nodiscard]] virtual std::optional<QString> currentPath() const = 0;
    // Pushes "/share-target" with the files as its extra.
    virtual void pushShareTarget(QList<IncomingShareFile> files) = 0;
};
