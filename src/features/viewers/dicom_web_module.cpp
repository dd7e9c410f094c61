// The entry of the module that holds the DICOM web view: the program loads it with its first
// scan, so that the web engine's libraries are not loaded at every start.
#include <QtGlobal>

#include "features/viewers/dicom_web_hooks.h"
#include "features/viewers/dicom_web_page.h"
#include "features/viewers/dicom_web_pool.h"
#include "features/viewers/dicom_web_view.h"

// Nothing when the web engine cannot start here: the program shows its "open elsewhere" panel.
extern "C" Q_DECL_EXPORT QWidget* zelqoMakeDicomWebView(const DicomWebHooks* hooks,
                                                        const QString* url, QWidget* parent) {
    if (!DicomWebPage::prepareEngine(*hooks)) return nullptr;
    return new DicomWebView(*hooks, *url, parent);
}

// Starts the engine and loads the viewer's page ahead of the first scan; false when the web
// engine cannot start here.
extern "C" Q_DECL_EXPORT bool zelqoWarmDicomWebView(const DicomWebHooks* hooks) {
    return DicomWebPool::instance().warm(*hooks);
}

extern "C" Q_DECL_EXPORT bool zelqoDicomWebViewIsWarm() {
    DicomWebPool& pool = DicomWebPool::instance();
    return pool.isLoaded(pool.keptPage());
}
