/*
 * Reads and writes the system clipboard through Qt, by way of one helper that throws when there is
 * no application or clipboard.
 */
#include "platform/desktop_clipboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/platform_errors.h"

namespace platform {
namespace {

QClipboard& systemClipboard() {
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) throw UnavailableError(QStringLiteral("The clipboard is not available"));
    return *clipboard;
}

}  // namespace

QCoro::Task<> DesktopClipboard::setText(QString text) {
    systemClipboard().setText(text);
    co_return;
}

QCoro::Task<> DesktopClipboard::setFiles(QStringList paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    auto* data = new QMimeData;
    // The URLs are made absolute, while the text keeps the paths as given, one to a line, for
    // programs that paste only text.
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    // The clipboard takes ownership of the data.
    systemClipboard().setMimeData(data);
    co_return;
}

QCoro::Task<std::optional<QString>> DesktopClipboard::text() {
    const QString text = systemClipboard().text();
    // A null string means no text; an empty one that is not null is returned.
    if (text.isNull()) co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QImage>> DesktopClipboard::image() {
    const QImage picture = systemClipboard().image();
    if (picture.isNull()) co_return std::nullopt;
    co_return picture;
}

}  // namespace platform
