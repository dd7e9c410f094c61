#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "base/stream.h"

namespace platform {

// A file handed to the program by the operating system: a path or a "file://" URI, as
// handed, and its MIME type when one is known for it.
struct SharedItem {
    QString path;
    std::optional<QString> mimeType;

    bool operator==(const SharedItem&) const = default;
};

// Files shared into the program: those it was started with, and those handed to it later
// (on this desktop, by a second launch that passes them to the running instance).
class ShareIntake {
public:
    virtual ~ShareIntake() = default;

    [[nodiscard]] static ShareIntake& instance();

    [[nodiscard]] virtual QCoro::Task<QList<SharedItem>> initialItems() = 0;
    [[nodiscard]] virtual base::Stream<QList<SharedItem>> itemsShared() const = 0;
};

}  // namespace platform
