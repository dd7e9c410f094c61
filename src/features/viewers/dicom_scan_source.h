#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <memory>

#include "features/viewers/dicom_page_scheme.h"

struct DicomScan;

// What the DICOM viewer page reads through the program's own URL scheme: the page itself,
// a scan's tags as JSON and its frames as raw samples. Scans are fetched through the
// document cache (storage URLs only) and decoded once in a run: the decoded scans stay in
// memory, up to kDecodedBytes of them, for every source. Widget-free; DicomSchemeHandler hands
// its answers to the web view.
//
//   zelqo-dicom://app/index.html                    the page
//   zelqo-dicom://app/scan/meta?src=<scan URL>      tags (JSON), or {"error": text}
//   zelqo-dicom://app/scan/frame?src=<URL>&index=N  frame N's samples
class DicomScanSource final {
public:
    static constexpr const char* kScheme = DicomPageScheme::kScheme;
    static constexpr const char* kHost = DicomPageScheme::kHost;
    // The most decoded pixels kept in memory for the scans of this run.
    static constexpr qint64 kDecodedBytes = qint64(64) << 20;

    using Answer = DicomPageScheme::Answer;

    DicomScanSource();
    ~DicomScanSource();

    [[nodiscard]] static QUrl pageUrl() { return DicomPageScheme::pageUrl(); }

    QCoro::Task<Answer> answer(QUrl request);

    // The last decoded scan, shared with answers still under way when the source goes.
    struct Memo;

private:
    static QCoro::Task<Answer> answerWith(std::shared_ptr<Memo> memo, QUrl request);
    static QCoro::Task<std::shared_ptr<const DicomScan>> scanFor(std::shared_ptr<Memo> memo,
                                                                 QString source);

    std::shared_ptr<Memo> memo_;
};
