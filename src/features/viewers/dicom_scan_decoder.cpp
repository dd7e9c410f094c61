#include "features/viewers/dicom_scan_decoder.h"

#include <qcoro/qcoroprocess.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "base/errors.h"
#include "base/log.h"
#include "features/viewers/dicom_scan_answer.h"

namespace {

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
    QByteArray answer;
    bool overLong = false;
    QProcess process;
    process.setProgram(program());
    process.setArguments({path});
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
    if (!co_await qCoro(process).waitForFinished(std::max(left, std::chrono::milliseconds(1)))) {
        process.kill();
        process.waitForFinished(1000);
        fail(QStringLiteral("killed after %1 ms").arg(limit.count()));
    }
    if (!overLong) answer += process.readAllStandardOutput();
    if (overLong || answer.size() > DicomScanAnswer::kMaxBytes)
        fail(QStringLiteral("answer over %1 bytes").arg(DicomScanAnswer::kMaxBytes));
    if (process.exitStatus() != QProcess::NormalExit) fail(QStringLiteral("crashed on ") + path);
    if (process.exitCode() != 0) fail(QStringLiteral("exit code %1").arg(process.exitCode()));
    const qsizetype size = answer.size();
    try {
        co_return DicomScanAnswer::read(std::move(answer));
    } catch (const base::Error& e) {
        if (e.message() == QLatin1String(kFailed))
            fail(QStringLiteral("unreadable answer of %1 bytes").arg(size));
        throw;
    }
}
