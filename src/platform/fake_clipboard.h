/*
 * Holds text, files and an image in memory. Setting text or files replaces both of these but
 * leaves the image, which changes through setImage() alone.
 */
#pragma once
#include <utility>

#include "platform/clipboard.h"

namespace platform {

class FakeClipboard final : public Clipboard {
public:
    QCoro::Task<> setText(QString text) override {
        text_ = text;
        files_.clear();
        co_return;
    }
    QCoro::Task<> setFiles(QStringList paths) override {
        files_ = paths;
        // Files can also be read as text, one path per line; an empty list gives empty text rather
        // than none.
        text_ = paths.join(u'\n');
        co_return;
    }
    QCoro::Task<std::optional<QString>> text() override { co_return std::as_const(text_); }
    QCoro::Task<std::optional<QImage>> image() override { co_return std::as_const(image_); }
    void setImage(std::optional<QImage> image) { image_ = std::move(image); }

    [[nodiscard]] const std::optional<QString>& currentText() const { return text_; }
    [[nodiscard]] const QStringList& files() const { return files_; }

private:
    std::optional<QString> text_;
    QStringList files_;
    std::optional<QImage> image_;
};

}  // namespace platform
