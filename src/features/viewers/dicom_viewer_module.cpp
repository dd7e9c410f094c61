/*
 * Finds the web view's library, resolves its C entry points by name and calls them with the
 * program's hooks. makeView(), warmUp() and isWarm() get there through moduleEntry(), which loads
 * the library on demand and gives null when that fails; each of them then returns nullptr or
 * false.
 */
#include "features/viewers/dicom_viewer_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <memory>

#include "base/async.h"
#include "base/log.h"
#include "features/viewers/dicom_scan_source.h"
#include "features/viewers/dicom_web_hooks.h"
#include "widgets/busy_indicator.h"

namespace {

using MakeView = QWidget* (*)(const DicomWebHooks*, const QString*, QWidget*);
using WarmEngine = bool (*)(const DicomWebHooks*);
using IsWarm = bool (*)();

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

namespace {

// Never unloaded: its widgets and the web engine's threads outlive any one view.
QFunctionPointer moduleEntry(const char* name) {
    QLibrary library(DicomViewerModule::path());
    // Set before resolve(), which loads the library.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const QFunctionPointer found = library.resolve(name);
    if (!found)
        base::log(QStringLiteral("[dicom] cannot load the viewer: ") + library.errorString());
    return found;
}

}  // namespace

QWidget* DicomViewerModule::makeView(const QString& url, QWidget* parent,
                                     std::function<void()> failed) {
    // The exported name carries no types, so MakeView has to match the function's signature
    // exactly; nothing checks it.
    auto make = reinterpret_cast<MakeView>(moduleEntry(kEntry));
    if (!make) return nullptr;
    const DicomWebHooks hooks = programDicomWebHooks(std::move(failed));
    return make(&hooks, &url, parent);
}

bool DicomViewerModule::warmUp() {
    // The first outcome is kept, false included, so a failed start is not tried again in this run.
    static std::optional<bool> warmed;
    if (warmed) return *warmed;
    auto warm = reinterpret_cast<WarmEngine>(moduleEntry(kWarmEntry));
    const DicomWebHooks hooks = programDicomWebHooks();
    warmed = warm && warm(&hooks);
    return *warmed;
}

bool DicomViewerModule::isWarm() {
    // Asking loads the module too when nothing has loaded it yet.
    auto query = reinterpret_cast<IsWarm>(moduleEntry(kWarmQuery));
    return query && query();
}

DicomWebHooks programDicomWebHooks(std::function<void()> failed) {
    auto source = std::make_shared<DicomScanSource>();
    DicomWebHooks hooks;
    // The closure shares ownership of the source, which thus lives at least as long as any copy of
    // this hook.
    hooks.answer = [source](QUrl request) { return source->answer(std::move(request)); };
    hooks.runDetached = [](QCoro::Task<> task, const QString& tag) {
        base::runDetached(std::move(task), tag);
    };
    hooks.busyIndicator = [](QWidget* parent) -> QWidget* { return new BusyIndicator(36, parent); };
    hooks.log = [](const QString& line) { base::log(line); };
    hooks.failed = std::move(failed);
    return hooks;
}
