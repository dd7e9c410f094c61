/*
 * Records shares of text or files and returns the scripted outcome.
 */
#include "platform/fake_share_sheet.h"

namespace platform {

QCoro::Task<ShareOutcome> FakeShareSheet::shareText(QString text, QString subject) {
    // Comes before the recording, so shares() leaves out failed ones.
    if (failure_) std::rethrow_exception(failure_);
    shares_.append(SharedPayload{text, {}, subject});
    co_return outcome_;
}

QCoro::Task<ShareOutcome> FakeShareSheet::shareFiles(QList<ShareFile> files, QString subject) {
    if (failure_) std::rethrow_exception(failure_);
    // The text stays empty for files.
    shares_.append(SharedPayload{{}, files, subject});
    co_return outcome_;
}

}  // namespace platform
