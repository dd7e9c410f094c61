/*
 * Answers thumbnail requests with the same bytes each time, or with a scripted failure.
 */
#pragma once

#include <QList>
#include <QPair>
#include <exception>
#include <utility>

#include "platform/video_thumbnailer.h"

namespace platform {

class FakeVideoThumbnailer final : public VideoThumbnailer {
public:
    QCoro::Task<QByteArray> thumbnail(QString videoPath, ThumbnailRequest request) override {
        // Recorded before the failure check, so requests() lists failed ones too.
        requests_.append({videoPath, request});
        if (failure_) std::rethrow_exception(failure_);
        co_return std::as_const(bytes_);
    }

    void setBytes(QByteArray jpeg) { bytes_ = std::move(jpeg); }
    // Applies to each later request until a null pointer clears it.
    void setFailure(std::exception_ptr error) { failure_ = std::move(error); }
    [[nodiscard]] const QList<QPair<QString, ThumbnailRequest>>& requests() const {
        return requests_;
    }

private:
    // Not empty, so a request yields data without any scripting.
    QByteArray bytes_ = QByteArrayLiteral("\xFF\xD8\xFF\xD9");
    std::exception_ptr failure_;
    QList<QPair<QString, ThumbnailRequest>> requests_;
};

}  // namespace platform
