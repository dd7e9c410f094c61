#pragma once

#include <qcoro/qcorotask.h>

#include <QWebEngineUrlSchemeHandler>

#include "features/viewers/dicom_scan_source.h"

class QWebEngineUrlRequestJob;

// Answers the DICOM viewer page's requests on the program's scheme from a DicomScanSource.
// Owned by the web view's private profile.
class DicomSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit DicomSchemeHandler(QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QCoro::Task<> serve(QWebEngineUrlRequestJob* job);

    DicomScanSource source_;
};
