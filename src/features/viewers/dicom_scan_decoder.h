#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <optional>

#include "features/viewers/dicom_scan.h"

// Decodes scan files in a process of their own, the scan decoder beside the program's
// executable, inside the sandbox (base::Sandbox): GDCM may abort or read out of bounds on a
// damaged file from another member, and that must fail one scan (the viewer page shows
// "Couldn't open this scan: " and the reason) instead of ending the program or reaching the
// user's files. A decoder that does not answer within its time is killed; where the sandbox
// cannot start, no scan is decoded.
class DicomScanDecoder final {
public:
    static constexpr char kFailed[] = "The decoder failed on this file";
    static constexpr char kProgramName[] = "zelqo-scan-decoder";
    static constexpr std::chrono::milliseconds kTimeLimit{60000};

    // The scan in the file at `path`. Throws base::Error with the decoder's reason when the
    // file is not a scan it can read, with the sandbox's refusal where it cannot start, and
    // with kFailed when the decoder fails, crashes, hangs or answers nonsense.
    static QCoro::Task<DicomScan> decode(QString path,
                                         std::chrono::milliseconds limit = kTimeLimit);

    // The decoder's executable: kProgramName in the program's own folder unless set (tests).
    [[nodiscard]] static QString program();
    static void setProgram(std::optional<QString> program);
};
