#include "features/viewers/dicom_viewer_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "base/log.h"
#include "features/viewers/dicom_web_hooks.h"

namespace {

using MakeView = QWidget* (*)(const DicomWebHooks*, const QString*, QWidget*);

std::optional<QString>& pathOverride() {
    static std::optional<QString> path;
    return path;
}

}  // namespace

QString DicomViewerModule::path() {
    if (pathOverride()) return *pathOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kFileName));
}

void DicomViewerModule::setPath(std::optional<QString> path) {
    pathOverride() = std::move(path);
}

QWidget* DicomViewerModule::makeView(const QString& url, QWidget* parent,
                                     std::function<void()> failed) {
    // Never unloaded: its widgets and the web engine's threads outlive any one view.
    QLibrary library(path());
    library.setLoadHints(QLibrary::PreventUnloadHint);
    auto make = reinterpret_cast<MakeView>(library.resolve(kEntry));
    if (!make) {
        base::log(QStringLiteral("[dicom] cannot load the viewer: ") + library.errorString());
        return nullptr;
    }
    const DicomWebHooks hooks = programDicomWebHooks(std::move(failed));
    return make(&hooks, &url, parent);
}
