/*
 * Notes each path and MIME type without opening anything and returns the result set by the test,
 * true at first.
 */
#pragma once

#include <QList>
#include <QPair>
#include <utility>

#include "platform/file_opener.h"

namespace platform {

class FakeFileOpener final : public FileOpener {
public:
    QCoro::Task<bool> openFile(QString path, QString mimeType) override {
        // Noted whatever the result, so opened() lists attempts and not successes.
        opened_.append({path, mimeType});
        co_return std::as_const(result_);
    }

    void setResult(bool opened) { result_ = opened; }
    // (path, MIME type) of every request.
    [[nodiscard]] const QList<QPair<QString, QString>>& opened() const { return opened_; }

private:
    bool result_ = true;
    QList<QPair<QString, QString>> opened_;
};

}  // namespace platform
