#pragma once

#include <QList>
#include <exception>

#include "platform/share_sheet.h"

namespace platform {

struct SharedPayload {
    QString text;
    QList<ShareFile> files;
    QString subject;
};

// Records every share and answers with the scripted outcome, or fails when told to.
class FakeShareSheet final : public ShareSheet {
public:
    QCoro::Task<ShareOutcome> shareText(QString text, QString subject) override;
    QCoro::Task<ShareOutcome> shareFiles(QList<ShareFile> files, QString subject) override;

    void setOutcome(ShareOutcome outcome) { outcome_ = outcome; }
    void setFailure(std::exception_ptr error) { failure_ = std::move(error); }
    [[nodiscard]] const QList<SharedPayload>& shares() const { return shares_; }

private:
    ShareOutcome outcome_ = ShareOutcome::shared;
    std::exception_ptr failure_;
    QList<SharedPayload> shares_;
};

}  // namespace platform
