// The entry of the module that holds the DICOM web view: the program loads it with its first
// scan, so that the web engine's libraries are not loaded at every start.
#include <QtGlobal>

#include "features/viewers/dicom_web_hooks.h"
#include "features/viewers/dicom_web_view.h"

extern "C" Q_DECL_EXPORT QWidget* zelqoMakeDicomWebView(const DicomWebHooks* hooks,
                                                        const QString* url, QWidget* parent) {
    return new DicomWebView(*hooks, *url, parent);
}
