#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <functional>

#include "features/viewers/dicom_page_scheme.h"

class QWidget;

// What the DICOM web view needs of the rest of the program. The view lives in a module of
// its own, loaded with the first scan, so that the web engine costs nothing at start-up; it
// reaches the program only through these.
struct DicomWebHooks final {
    // Answers the page's requests on the program's scheme; one source per view.
    std::function<QCoro::Task<DicomPageScheme::Answer>(QUrl)> answer;
    // Runs a task that nobody awaits, logging its failure under the tag.
    std::function<void(QCoro::Task<>, const QString&)> runDetached;
    // The spinner over the page while it has not shown its scan.
    std::function<QWidget*(QWidget*)> busyIndicator;
    // Writes one line of the program's log.
    std::function<void(const QString&)> log;
    // Told when the page's renderer ended before its time: the view shows nothing more.
    std::function<void()> failed;
};
