/*
 * Decides by kind and scheme whether a link opens.
 */
#include "platform/fake_url_launcher.h"

namespace platform {

QCoro::Task<bool> FakeUrlLauncher::canOpen(QUrl url, LinkKind kind) {
    co_return isAllowed(url, kind) && !unopenable_.contains(url.scheme().toLower());
}

QCoro::Task<bool> FakeUrlLauncher::open(QUrl url, LinkKind kind) {
    // The same test as in canOpen(); keep both in step, so that their answers agree.
    if (!isAllowed(url, kind) || unopenable_.contains(url.scheme().toLower())) co_return false;
    opened_.append(url);
    co_return true;
}

}  // namespace platform
