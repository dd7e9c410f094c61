#pragma once

#include <qcoro/qcorotask.h>

#include <QWebEngineUrlSchemeHandler>

#include "features/viewers/dicom_web_hooks.h"

class QWebEngineUrlRequestJob;

// Answers the DICOM viewer page's requests on the program's scheme through the hooks' source.
// Owned by the web view's private profile.
class DicomSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit DicomSchemeHandler(DicomWebHooks hooks, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QCoro::Task<> serve(QWebEngineUrlRequestJob* job);

    DicomWebHooks hooks_;
};
