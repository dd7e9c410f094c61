/*
 * Turns each pick into a PickRequest and passes it to next(), which records it and takes the
 * oldest queued answer. takePhoto() without a camera throws before that, so it neither records a
 * request nor uses up an answer.
 */
#include "platform/fake_file_chooser.h"

#include "platform/platform_errors.h"

namespace platform {

std::optional<PickedFile> FakeFileChooser::next(PickRequest request) {
    // Worked out before the request is moved from. Just file picks that did not ask for contents
    // lose the bytes; other kinds keep theirs although readContents is false.
    const bool dropBytes = request.kind == PickKind::file && !request.readContents;
    requests_.append(std::move(request));
    if (answers_.isEmpty()) return std::nullopt;
    std::optional<PickedFile> answer = answers_.dequeue();
    if (answer && dropBytes) answer->bytes.reset();
    return answer;
}

QCoro::Task<std::optional<PickedFile>> FakeFileChooser::pickFile(QStringList extensions,
                                                                 bool readContents) {
    co_return next(PickRequest{PickKind::file, extensions, readContents, {}});
}

QCoro::Task<std::optional<PickedFile>> FakeFileChooser::pickImage(ImagePickOptions options) {
    co_return next(PickRequest{PickKind::image, {}, false, options});
}

QCoro::Task<std::optional<PickedFile>> FakeFileChooser::pickVideo() {
    co_return next(PickRequest{PickKind::video, {}, false, {}});
}

QCoro::Task<std::optional<PickedFile>> FakeFileChooser::takePhoto(ImagePickOptions options) {
    if (!hasCamera_) throw UnavailableError(QStringLiteral("No camera found"));
    co_return next(PickRequest{PickKind::photo, {}, false, options});
}

}  // namespace platform
