/*
 * Builds the hooks through which the web view reaches the program: answers from a new
 * DicomScanSource for each call, detached tasks, the spinner and the log; the caller's failed
 * callback is passed on, empty or not.
 */
#include "features/viewers/dicom_web_hooks.h"

#include <memory>

#include "base/async.h"
#include "base/log.h"
#include "widgets/busy_indicator.h"

DicomWebHooks programDicomWebHooks(std::function<void()> failed) {
    auto source = std::make_shared<DicomScanSource>();
    DicomWebHooks hooks;
    hooks.answer = [source](QUrl request) { return source->answer(std::move(request)); };
    hooks.runDetached = [](QCoro::Task<> task, const QString& tag) {
        base::runDetached(std::move(task), tag);
    };
    hooks.busyIndicator = [](QWidget* parent) -> QWidget* { return new BusyIndicator(36, parent); };
    hooks.log = [](const QString& line) { base::log(line); };
    hooks.failed = std::move(failed);
    return hooks;
}
