/*
 * Scripts picks through one queue of answers shared by all kinds. Answers go out in queue order
 * whatever kind is asked for, so a test must queue them in the order the program picks.
 */
#pragma once

#include <QList>
#include <QQueue>
#include <exception>

#include "platform/file_chooser.h"

namespace platform {

enum class PickKind { file, image, video, photo };

// File picks fill in extensions and readContents, image and photo picks fill in imageOptions; the
// other fields keep their defaults.
struct PickRequest {
    PickKind kind;
    QStringList extensions;
    bool readContents = false;
    ImagePickOptions imageOptions;
};

// Answers each pick with the next queued answer (none, i.e. cancelled, when the queue is
// empty) and records what was asked.
class FakeFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions,
                                                    bool readContents) override;
    QCoro::Task<std::optional<PickedFile>> pickImage(ImagePickOptions options) override;
    QCoro::Task<std::optional<PickedFile>> pickVideo() override;
    [[nodiscard]] bool hasCamera() const override { return hasCamera_; }
    QCoro::Task<std::optional<PickedFile>> takePhoto(ImagePickOptions options) override;

    // An empty answer plays a cancelled pick: after queueing an empty one and then a file, the
    // second pick gets the file.
    void queue(std::optional<PickedFile> answer) { answers_.enqueue(std::move(answer)); }
    void setHasCamera(bool hasCamera) { hasCamera_ = hasCamera; }
    [[nodiscard]] const QList<PickRequest>& requests() const { return requests_; }

private:
    std::optional<PickedFile> next(PickRequest request);

    QQueue<std::optional<PickedFile>> answers_;
    QList<PickRequest> requests_;
    bool hasCamera_ = false;
};

}  // namespace platform
