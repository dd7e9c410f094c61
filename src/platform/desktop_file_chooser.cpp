/*
 * Lets the user choose a file, image or video, or take a photo, and returns it as a PickedFile.
 * The three pick methods build a name filter and await choosePath(), which turns the dialog's
 * signals into one promise. Images and photos then pass through PickedImage, which is given the
 * work folder, while plain files and videos are returned at their own path. Cancelling gives an
 * empty optional throughout.
 */
#include "platform/desktop_file_chooser.h"

#include <QApplication>
#include <QCameraDevice>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QPointer>

#include "base/promise.h"
#include "platform/camera_capture_dialog.h"
#include "platform/drop_target.h"
#include "platform/picked_image.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

constexpr const char* kVideoExtensions[] = {"mp4", "mov", "m4v", "webm", "mkv", "avi", "3gp"};

// Qt reports the formats its installed image plugins can read, so the filter can differ from one
// computer to another.
QStringList imageExtensions() {
    QStringList out;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        out.append(QString::fromLatin1(format));
    return out;
}

QStringList videoExtensions() {
    QStringList out;
    for (const char* ext : kVideoExtensions) out.append(QString::fromLatin1(ext));
    return out;
}

// Opens a file dialog without blocking the event loop and gives the chosen path.
QCoro::Task<std::optional<QString>> choosePath(QString filter) {
    // The dialog deletes itself on close, so the guarded pointer turns null instead of dangling.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!filter.isEmpty()) dialog->setNameFilter(filter);
    base::Promise<std::optional<QString>> chosen;
    // The connections hang on this local object and end with the coroutine, so a late signal
    // cannot reach a finished call.
    QObject context;
    QObject::connect(dialog, &QFileDialog::fileSelected, &context,
                     [chosen](const QString& path) mutable { chosen.resolve(path); });
    QObject::connect(dialog, &QDialog::rejected, &context,
                     [chosen]() mutable { chosen.resolve(std::nullopt); });
    // Covers a dialog that is deleted without being accepted or rejected, for example together
    // with its parent window; without this the await would never end.
    QObject::connect(dialog, &QObject::destroyed, &context,
                     [chosen]() mutable { chosen.resolve(std::nullopt); });
    dialog->open();
    co_return co_await chosen;
}

PickedFile pickedAt(const QString& path) {
    return PickedFile{path, DropTarget::fileNameOf(path), std::nullopt};
}

}  // namespace

DesktopFileChooser::DesktopFileChooser(QString workFolder) : workFolder_(std::move(workFolder)) {}

// Both cases are listed because name matching can be case-sensitive. For ".Pdf" and "pdf" the
// patterns are *.pdf *.PDF twice, reduced to one pair; "001" has no case and gives only *.001. An
// empty list gives an empty string, and choosePath() then sets no filter.
QString DesktopFileChooser::nameFilter(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) {
        const QString clean = ext.startsWith(u'.') ? ext.mid(1) : ext;
        if (clean.isEmpty()) continue;
        patterns.append(QStringLiteral("*.") + clean.toLower());
        if (clean.toUpper() != clean.toLower())
            patterns.append(QStringLiteral("*.") + clean.toUpper());
    }
    patterns.removeDuplicates();
    return patterns.join(u' ');
}

QCoro::Task<std::optional<PickedFile>> DesktopFileChooser::pickFile(QStringList extensions,
                                                                    bool readContents) {
    const std::optional<QString> path = co_await choosePath(nameFilter(extensions));
    if (!path) co_return std::nullopt;
    PickedFile picked = pickedAt(*path);
    // The whole file is loaded into memory, so callers that need only the path should leave
    // readContents false.
    if (readContents) {
        QFile file(*path);
        // A file that cannot be read comes back without content; the caller reports it.
        if (file.open(QIODevice::ReadOnly)) picked.bytes = file.readAll();
    }
    co_return picked;
}

QCoro::Task<std::optional<PickedFile>> DesktopFileChooser::pickImage(ImagePickOptions options) {
    // Copied before the first await, so nothing after it reads a member of this object, which may
    // be gone by then.
    const QString folder = workFolder_;
    const std::optional<QString> path = co_await choosePath(nameFilter(imageExtensions()));
    if (!path) co_return std::nullopt;
    co_return pickedAt(PickedImage::prepare(*path, options, folder));
}

QCoro::Task<std::optional<PickedFile>> DesktopFileChooser::pickVideo() {
    const std::optional<QString> path = co_await choosePath(nameFilter(videoExtensions()));
    if (!path) co_return std::nullopt;
    co_return pickedAt(*path);
}

bool DesktopFileChooser::hasCamera() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

QCoro::Task<std::optional<PickedFile>> DesktopFileChooser::takePhoto(ImagePickOptions options) {
    // Checked first so that a missing camera is an error, while a closed camera dialog is an empty
    // result.
    if (!hasCamera()) throw UnavailableError(QStringLiteral("No camera found"));
    const QString folder = workFolder_;
    const std::optional<QImage> photo =
        co_await CameraCaptureDialog::capture(QApplication::activeWindow());
    if (!photo) co_return std::nullopt;
    co_return pickedAt(PickedImage::writeJpeg(*photo, options, folder, QStringLiteral("photo")));
}

}  // namespace platform
