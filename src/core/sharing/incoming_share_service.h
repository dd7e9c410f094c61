#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <memory>

#include "base/promise.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/sharing/incoming_share_file.h"
#include "platform/share_intake.h"

namespace backend {
class Backend;
}
namespace base {
class Environment;
}
class ShareNavigator;

// Files shared into the program by the operating system, at start and from later launches,
// handed to the share target. Files that arrive before a member is signed in (nobody, or
// only the anonymous identity of a pairing desktop) are kept until drainPending() runs
// after a member has been routed. One process-wide instance.
class IncomingShareService final {
public:
    IncomingShareService();
    ~IncomingShareService();
    IncomingShareService(const IncomingShareService&) = delete;
    IncomingShareService& operator=(const IncomingShareService&) = delete;

    [[nodiscard]] static IncomingShareService& instance();
    // The files of shared items: local paths with their last segment as the name.
    [[nodiscard]] static QList<IncomingShareFile> toIncoming(
        const QList<platform::SharedItem>& items);

    // Reads the start-up files and subscribes to later ones, once; every call waits for
    // that same first initialisation.
    QCoro::Task<> init();
    // Hands the kept files to the share target; the splash calls it once a member is routed.
    QCoro::Task<> drainPending();

private:
    QCoro::Task<> doInit();
    QCoro::Task<> routeToTarget(QList<platform::SharedItem> items);
    void onShared(const QList<platform::SharedItem>& items);
    [[nodiscard]] ShareNavigator* navigator() const;
    [[nodiscard]] bool memberSignedIn() const;

    base::Environment& env_;
    backend::Backend& backend_;
    platform::ShareIntake& intake_;

    base::Subscription sharedSub_;
    bool suppressing_ = false;
    base::Timer suppressTimer_;
    QList<platform::SharedItem> coldStart_;
    QList<platform::SharedItem> pending_;

    bool initStarted_ = false;
    bool initDone_ = false;
    QList<base::Promise<void>> initWaiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
