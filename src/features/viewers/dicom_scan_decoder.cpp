/*
 * Runs the decoder executable on one scan file inside the sandbox and turns what it prints into a
 * DicomScan. decode() checks the sandbox, the executable and the file, starts the process, gathers
 * its output under a byte cap and a time limit, and parses that output only after the process has
 * ended with exit code 0. Failures of the decoder process go through fail(), which logs the detail
 * and throws the fixed kFailed text.
 */
#include "features/viewers/dicom_scan_decoder.h"

#include <qcoro/qcoroprocess.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "base/errors.h"
#include "base/log.h"
#include "base/sandbox.h"
#include "features/viewers/dicom_scan_answer.h"

namespace {

constexpr char kInsidePath[] = "/in/scan.dcm";
// Room for the largest answer and the decoder's own copy of the pixels.
constexpr qint64 kDecoderMemory = 2 * DicomScanAnswer::kMaxPixelBytes + (qint64(1) << 30);

std::optional<QString>& programOverride() {
    static std::optional<QString> program;
    return program;
}

[[noreturn]] void fail(const QString& why) {
    base::log(QStringLiteral("[dicom] scan decoder: ") + why);
    throw base::Error(QString::fromLatin1(DicomScanDecoder::kFailed));
}

}  // namespace

QString DicomScanDecoder::program() {
    if (programOverride()) return *programOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kProgramName));
}

void DicomScanDecoder::setProgram(std::optional<QString> program) {
    programOverride() = std::move(program);
}

QCoro::Task<DicomScan> DicomScanDecoder::decode(QString path, std::chrono::milliseconds limit) {
    // The scan is another member's file: the decoder sees it and nothing else of the user's.
    if (const std::optional<QString> problem = co_await base::Sandbox::problem())
        throw base::Error(*problem);
    const QString decoder = program();
    if (!QFileInfo(decoder).isExecutable())
        fail(QStringLiteral("cannot start ") + decoder + QStringLiteral(": no such program"));
    if (!QFileInfo(path).isFile()) throw base::Error(QStringLiteral("No scan file at ") + path);
    // Declared before the process so that both outlive it: the output handler below writes to them
    // by reference.
    QByteArray answer;
    bool overLong = false;
    QProcess process;
    base::Sandbox::Job job;
    job.program = decoder;
    job.arguments = {QLatin1String(kInsidePath)};
    job.readOnly = {{path, QLatin1String(kInsidePath)}};
    // The cap is 2 * 2 GiB + 1 GiB = 5 GiB; a sanitized build passes 0 in its place.
    job.memoryBytes = base::Sandbox::kSanitizedBuild ? 0 : kDecoderMemory;
    job.fileBytes = 0;
    job.tmpBytes = qint64(16) << 20;
    base::Sandbox::confine(process, job);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its warnings are of no use to the member, and an unread pipe could fill up.
    process.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&process, &answer, &overLong] {
                         answer += process.readAllStandardOutput();
                         if (answer.size() > DicomScanAnswer::kMaxBytes && !overLong) {
                             overLong = true;
                             process.kill();
                         }
                     });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, limit))
        fail(QStringLiteral("cannot start ") + process.program() + QStringLiteral(": ") +
             process.errorString());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Start and run share one limit: a start that took 2 s of 60 s leaves 58 s. With nothing left
    // the wait is still 1 ms, as Qt takes a time of -1 for no limit.
    if (!co_await qCoro(process).waitForFinished(std::max(left, std::chrono::milliseconds(1)))) {
        process.kill();
        process.waitForFinished(1000);
        fail(QStringLiteral("killed after %1 ms").arg(limit.count()));
    }
    // Takes what the handler has not read yet, so the size is checked once more.
    if (!overLong) answer += process.readAllStandardOutput();
    // Tested before the signal check: the kill for an overlong answer would otherwise be logged as
    // a crash.
    if (overLong || answer.size() > DicomScanAnswer::kMaxBytes)
        fail(QStringLiteral("answer over %1 bytes").arg(DicomScanAnswer::kMaxBytes));
    if (base::Sandbox::diedOfSignal(process)) fail(QStringLiteral("crashed on ") + path);
    if (process.exitCode() != 0) fail(QStringLiteral("exit code %1").arg(process.exitCode()));
    // Taken now because the move below may empty the answer.
    const qsizetype size = answer.size();
    try {
        co_return DicomScanAnswer::read(std::move(answer));
    } catch (const base::Error& e) {
        // kFailed from read() means the answer made no sense, so its size is logged; other text is
        // the decoder's own reason and goes on to the caller.
        if (e.message() == QLatin1String(kFailed))
            fail(QStringLiteral("unreadable answer of %1 bytes").arg(size));
        throw;
    }
}
