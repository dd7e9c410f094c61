// The scan decoder: reads one scan file and writes the decoded scan, or why it could not be
// decoded, to standard output for the program (DicomScanAnswer). It runs apart from the
// program so that whatever the decoding library does on a damaged file ends only this process.
// usage: zelqo-scan-decoder FILE
#include <gdcmTrace.h>

#include <QFile>
#include <QString>
#include <cstdio>
#include <exception>

#include "base/errors.h"
#include "features/viewers/dicom_file_reader.h"
#include "features/viewers/dicom_scan_answer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelqo-scan-decoder FILE\n");
        return 2;
    }
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetError(false);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) return 1;
    bool written = false;
    try {
        const DicomScan scan = DicomFileReader::read(QFile::decodeName(argv[1]));
        written = DicomScanAnswer::writeScan(scan, out);
    } catch (const std::exception& e) {
        written = DicomScanAnswer::writeError(base::errorText(e), out);
    }
    return written && out.flush() ? 0 : 1;
}
