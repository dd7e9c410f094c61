#pragma once

#include <QObject>
#include <QStringList>

#include "platform/broadcast.h"
#include "platform/share_intake.h"

namespace platform {

class InstanceChannel;

// Files the program was launched with, and those that later launches hand over through
// the instance channel.
class DesktopShareIntake final : public QObject, public ShareIntake {
    Q_OBJECT
public:
    // `channel` may be null (no hand-over, e.g. when the socket could not be opened).
    DesktopShareIntake(QStringList startLocations, InstanceChannel* channel,
                       QObject* parent = nullptr);

    QCoro::Task<QList<SharedItem>> initialItems() override;
    [[nodiscard]] base::Stream<QList<SharedItem>> itemsShared() const override {
        return shared_.changes();
    }

    [[nodiscard]] static QList<SharedItem> itemsFor(const QStringList& locations);

private:
    const QStringList startLocations_;
    Broadcast<QList<SharedItem>> shared_;
};

}  // namespace platform
