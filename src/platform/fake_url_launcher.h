#pragma once

#include <QList>
#include <QSet>

#include "platform/url_launcher.h"

namespace platform {

// Records what would have been opened. Allowed links open unless their scheme is made
// unopenable; disallowed ones never do, as on the desktop.
class FakeUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canOpen(QUrl url, LinkKind kind) override;
    QCoro::Task<bool> open(QUrl url, LinkKind kind) override;

    void setUnopenableScheme(const QString& scheme) { unopenable_.insert(scheme.toLower()); }
    [[nodiscard]] const QList<QUrl>& opened() const { return opened_; }

private:
    QSet<QString> unopenable_;
    QList<QUrl> opened_;
};

}  // namespace platform
