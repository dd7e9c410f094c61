#include "features/viewers/attachment_viewer.h"

#include <QFileInfo>
#include <QUrl>

#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "features/viewers/desktop_doc_viewer.h"
#include "features/viewers/doc_cache.h"
#include "features/viewers/image_gallery_screen.h"
#include "platform/file_opener.h"
#include "platform/photo_library.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace attachment_viewer {
namespace {

const QStringList& runnableTypes() {
    static const QStringList kTypes{
        QStringLiteral("exe"),     QStringLiteral("bat"),      QStringLiteral("cmd"),
        QStringLiteral("com"),     QStringLiteral("msi"),      QStringLiteral("lnk"),
        QStringLiteral("scr"),     QStringLiteral("ps1"),      QStringLiteral("vbs"),
        QStringLiteral("js"),      QStringLiteral("jar"),      QStringLiteral("sh"),
        QStringLiteral("desktop"), QStringLiteral("appimage"), QStringLiteral("run"),
        QStringLiteral("py"),      QStringLiteral("pl"),       QStringLiteral("bin"),
        QStringLiteral("deb"),     QStringLiteral("rpm"),      QStringLiteral("app"),
        QStringLiteral("command"), QStringLiteral("hta"),      QStringLiteral("wsf"),
        QStringLiteral("cpl"),     QStringLiteral("pif"),      QStringLiteral("reg")};
    return kTypes;
}

void tell(const QPointer<QWidget>& context, const QString& text) {
    if (context) ui::SnackBarHost::of(context).showMessage(text);
}

}  // namespace

bool isRunnableType(const QString& fileName) {
    return runnableTypes().contains(QFileInfo(fileName).suffix().toLower());
}

QList<FsMessage> galleryImages(const QList<FsMessage>& messages) {
    QList<FsMessage> images;
    for (const FsMessage& m : messages) {
        if (m.type == FsMsgType::Image && !m.attachmentUrl.value_or(QString()).isEmpty())
            images.append(m);
    }
    return images;
}

int galleryStart(const QList<FsMessage>& images, const FsMessage& tapped) {
    for (int i = 0; i < images.size(); ++i) {
        if (images[i].id == tapped.id) return i;
    }
    return 0;
}

QCoro::Task<> openAttachment(QWidget* context, FsMessage message) {
    if (message.attachmentUrl.value_or(QString()).isEmpty()) co_return;
    ui::Navigator& navigator = ui::Navigator::require(context);
    co_await navigator.pushPage(new DesktopDocViewer(message),
                                ui::PageOptions{ui::PageTransition::FullscreenDialog});
}

QCoro::Task<> openImageGallery(QWidget* context, QList<FsMessage> messages, FsMessage tapped) {
    const QList<FsMessage> images = galleryImages(messages);
    if (images.size() < 2) {
        co_await openAttachment(context, tapped);
        co_return;
    }
    ui::Navigator& navigator = ui::Navigator::require(context);
    co_await navigator.pushPage(new ImageGalleryScreen(images, galleryStart(images, tapped)),
                                ui::PageOptions{ui::PageTransition::FullscreenDialog});
}

QCoro::Task<> saveToGallery(QPointer<QWidget> context, QString name, QString url) {
    platform::PhotoLibrary& photos = platform::PhotoLibrary::instance();
    try {
        // A desktop asks nobody; the answer is whether the Pictures folder can be written.
        if (co_await photos.requestAccess() == platform::PhotoAccess::denied) {
            tell(context, QStringLiteral("Couldn't save: the Pictures folder can't be written"));
            co_return;
        }
        const QString path = co_await DocCache().fetch(url, name);
        co_await photos.saveImage(path, QString::fromLatin1(kAlbum));
    } catch (const std::exception& e) {
        tell(context, QStringLiteral("Couldn't save: ") + failureWords(e));
        co_return;
    }
    tell(context, QStringLiteral("Saved to Pictures/") + QLatin1String(kAlbum));
}

QCoro::Task<> shareAttachment(QPointer<QWidget> context, QString name, QString mimeType,
                              QString url, QString failurePrefix) {
    platform::ShareOutcome outcome = platform::ShareOutcome::shared;
    try {
        const QString path = co_await DocCache().fetch(url, name);
        QList<platform::ShareFile> files;
        files.append(platform::ShareFile{path, mimeType});
        outcome = co_await platform::ShareSheet::instance().shareFiles(files, name);
    } catch (const std::exception& e) {
        tell(context, failurePrefix + failureWords(e));
        co_return;
    }
    if (outcome == platform::ShareOutcome::copiedToClipboard) {
        tell(context, QStringLiteral("File copied. Paste it where you want to share it."));
    }
}

QCoro::Task<> openOutside(QString url, QString name) {
    const QUrl link(url);
    if (link.scheme() == QLatin1String("https")) {
        if (!co_await platform::UrlLauncher::instance().open(link, platform::LinkKind::web)) {
            throw base::Error(QStringLiteral("No browser opened the link"));
        }
        co_return;
    }
    if (!DocCache::isCacheableUrl(url))
        throw base::ArgumentError(QStringLiteral("This address can't be opened"));
    const QString path = co_await DocCache().fetch(url, name);
    if (isRunnableType(path) || isRunnableType(name)) {
        throw base::Error(
            QStringLiteral("Zelqo doesn't open programs or scripts. The file is in ") +
            QFileInfo(path).absolutePath());
    }
    if (!co_await platform::FileOpener::instance().openFile(path)) {
        throw base::Error(QStringLiteral("No application opened the file"));
    }
}

QCoro::Task<> openOutsideOrTell(QPointer<QWidget> context, QString url, QString name,
                                QString failurePrefix) {
    try {
        co_await openOutside(url, name);
    } catch (const std::exception& e) {
        tell(context, failurePrefix + failureWords(e));
    }
}

}  // namespace attachment_viewer
