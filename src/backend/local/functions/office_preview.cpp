// The stand-in's office preview: converts a message's office attachment to PDF with a
// headless office suite where one is installed, inside the sandbox (the document is another
// member's), stores the PDF and writes its URL into the message's "previewUrl".
#include <qcoro/qcoroprocess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/path.h"
#include "base/sandbox.h"

namespace backend::local {
namespace {

// The most that is read of an attachment into memory, 104,857,600 bytes; it is handed to getData()
// as the cap of the read.
constexpr qint64 kMaxSourceBytes = 100LL * 1024 * 1024;
// What the converter may write and keep in its private /tmp (its profile, unpacked images).
constexpr qint64 kMaxPdfBytes = 512LL * 1024 * 1024;
constexpr qint64 kTmpBytes = 512LL * 1024 * 1024;

// Unset means that the installed programs are searched. A set but empty string is a choice too:
// officeConverterProgram() returns it as it is, and callers take an empty program for no converter
// at all.
std::optional<QString>& converterOverride() {
    static std::optional<QString> program;
    return program;
}

// Shared by the whole process. convertToPdf() reads the memory limit when it builds the job and
// the time limit when it starts waiting, so new limits also reach a conversion that has not got
// that far.
OfficeConversionLimits& limits() {
    static OfficeConversionLimits current;
    return current;
}

BackendError fail(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

// The comparison is exact: the extension comes without its dot and already in lower case, so
// "docx" passes while "DOCX" and ".docx" do not.
bool isOfficeExt(const QString& ext) {
    static const QStringList kOfficeExts{
        QStringLiteral("doc"),   QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"),  QStringLiteral("ppt"),  QStringLiteral("pptx"),
        QStringLiteral("odt"),   QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("pages"), QStringLiteral("key"),  QStringLiteral("numbers"),
        QStringLiteral("rtf")};
    return kOfficeExts.contains(ext);
}

}  // namespace

void setOfficeConverterProgram(std::optional<QString> program) {
    converterOverride() = std::move(program);
}

void setOfficeConversionLimits(OfficeConversionLimits chosen) {
    limits() = chosen;
}

QString officeConverterProgram() {
    if (converterOverride()) return *converterOverride();
    // The first name found on the search path wins. The search runs anew on each call, so nothing
    // found earlier is remembered.
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Also used for meeting decks. The caller has checked `ext`, which becomes part of a file name
// here. The arguments are taken by value because the coroutine outlives the expression that
// started it. Every refusal is a BackendError, and an empty PDF counts as one.
QCoro::Task<QByteArray> convertToPdf(QByteArray original, QString ext, QString program) {
    // The document comes from another member: the converter runs only in the sandbox.
    if (const std::optional<QString> problem = co_await base::Sandbox::problem())
        throw fail(code::kUnavailable, *problem + QStringLiteral(" Open the original instead."));
    // Removed with all it holds when the coroutine ends, by a throw as well. It is declared before
    // the process, so the process object is destroyed first.
    QTemporaryDir work;
    if (!work.isValid() || !QDir(work.path()).mkdir(QStringLiteral("out")))
        throw fail(code::kInternal, QStringLiteral("No temporary folder for the conversion."));
    // A fixed name keeps the member's own file name off the command line and settles the output's
    // name: "document.docx" becomes "out/document.pdf", which is opened below.
    const QString name = QStringLiteral("document.") + ext;
    const QString input = work.filePath(name);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(original) != original.size()) {
        throw fail(code::kInternal, QStringLiteral("Couldn't write the document for conversion."));
    }
    // Closing writes out what QFile still buffers; otherwise the converter could read a document
    // without its end.
    in.close();

    // A private profile inside the sandbox, so that a running office suite of the user is not
    // asked to convert.
    base::Sandbox::Job job;
    job.program = program;
    job.arguments = {QStringLiteral("-env:UserInstallation=file:///tmp/profile"),
                     QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     QStringLiteral("/out"),
                     QStringLiteral("/in/") + name};
    // The converter is given this one file to read and the "out" folder to write. Both mount
    // points must agree with the paths in the arguments above.
    job.readOnly = {{input, QStringLiteral("/in/") + name}};
    job.writable =
        base::Sandbox::Mount{work.filePath(QStringLiteral("out")), QStringLiteral("/out")};
    job.memoryBytes = limits().memoryBytes;
    job.fileBytes = kMaxPdfBytes;
    job.tmpBytes = kTmpBytes;
    QProcess process;
    base::Sandbox::confine(process, job);
    process.setStandardInputFile(QProcess::nullDevice());
    // Merged, so that the redirection of standard output below takes standard error with it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Its chatter is of no use, and an unread pipe could fill up.
    process.setStandardOutputFile(QProcess::nullDevice());
    co_await qCoro(process).start();
    const bool finished = co_await qCoro(process).waitForFinished(limits().time);
    if (!finished) {
        // A killed process needs a moment to go: up to a second is spent waiting here, before the
        // throw removes the folder it works in.
        process.kill();
        process.waitForFinished(1000);
        throw fail(code::kDeadlineExceeded,
                   QStringLiteral("The office document took too long to convert."));
    }
    QFile pdf(work.filePath(QStringLiteral("out/document.pdf")));
    // The order matters: an exit code means something only after a normal exit, and the size is
    // asked of an opened file. Code 0 without a PDF written is still a failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !pdf.open(QIODevice::ReadOnly) || pdf.size() == 0) {
        throw fail(code::kFailedPrecondition,
                   QStringLiteral("The office document could not be converted to PDF."));
    }
    co_return pdf.readAll();
}

// Works from cheap checks to costly ones: the ids, the message, a preview already there, the file
// type, the caller's access to the file, the converter, and only then the download and conversion.
QCoro::Task<Fields> generateOfficePreviewNow(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    if (caller.uid.isEmpty())
        throw fail(code::kUnauthenticated, QStringLiteral("Sign in to preview documents."));
    const QString chatId = arguments.value(QStringLiteral("chatId")).toString();
    const QString messageId = arguments.value(QStringLiteral("messageId")).toString();
    if (!path::isValidSegment(chatId) || !path::isValidSegment(messageId)) {
        throw fail(code::kInvalidArgument,
                   QStringLiteral("A chat id and a message id are needed."));
    }
    // The message and its file are read with the caller's rights, as their own requests would
    // be: a URL in a message is its sender's word, not the backend's.
    const QString messagePath =
        QStringLiteral("chats/") + chatId + QStringLiteral("/messages/") + messageId;
    std::optional<StoredDoc> stored;
    try {
        // Whatever code the read fails with, the caller sees permission-denied; a readable path
        // without a document gives not-found below.
        stored = context.engine->read(messagePath, caller);
    } catch (const BackendError&) {
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Only the chat's members can preview its documents."));
    }
    if (!stored) throw fail(code::kNotFound, QStringLiteral("The message does not exist."));
    LocalFirestore& admin = *context.admin;
    const Fields message = std::move(stored->data);
    // A preview already recorded ends the call without a conversion. A value of blanks alone
    // counts as none.
    const QString existing = message.value(QStringLiteral("previewUrl")).toString().trimmed();
    if (!existing.isEmpty()) {
        Fields result;
        result.insert(QStringLiteral("previewUrl"), Value(existing));
        co_return result;
    }

    const QString name = message.value(QStringLiteral("attachmentName")).toString();
    // Only the part after the last dot counts: "Plan.v2.DOCX" gives "docx", and a name without a
    // dot gives an empty extension, which is refused.
    const QString ext = QFileInfo(name).suffix().toLower();
    if (!isOfficeExt(ext))
        throw fail(code::kInvalidArgument,
                   QStringLiteral("The attachment is not an office document."));

    // LocalStorage takes a shared pointer, but the engine is not this function's to delete, hence
    // the empty deleter. The engine must outlive this coroutine.
    const std::shared_ptr<Engine> engine(context.engine, [](Engine*) {});
    LocalStorage asCaller(engine, [caller] { return caller; });
    const std::optional<QString> source =
        asCaller.objectPathFromUrl(message.value(QStringLiteral("attachmentUrl")).toString());
    if (!source)
        throw fail(code::kFailedPrecondition,
                   QStringLiteral("The attachment is not in this backend's storage."));
    (void)co_await asCaller.getMetadata(*source);  // refused before anything else is said

    const QString program = officeConverterProgram();
    if (program.isEmpty()) {
        throw fail(
            code::kUnavailable,
            QStringLiteral(
                "No office document converter is installed on this computer. Install LibreOffice "
                "to preview office documents, or open the original."));
    }
    const QByteArray original = co_await asCaller.getData(*source, kMaxSourceBytes);
    // The rendition is the backend's own, in the chat's previews.
    LocalStorage storage(engine, [] { return Identity{.admin = true}; });

    const QByteArray pdf = co_await convertToPdf(original, ext, program);
    // Named by the ids, not by the attachment: chat "c1" and message "m1" give
    // "chats/c1/previews/m1.pdf".
    const QString target = QStringLiteral("chats/") + chatId + QStringLiteral("/previews/") +
                           messageId + QStringLiteral(".pdf");
    UploadMetadata metadata;
    metadata.contentType = QStringLiteral("application/pdf");
    const std::shared_ptr<UploadTask> upload = storage.putData(target, pdf, metadata);
    co_await upload->result();
    const QString url = co_await storage.downloadUrl(target);
    Fields result;
    result.insert(QStringLiteral("previewUrl"), Value(url));
    // Written last, so a conversion or upload that throws leaves the message without a URL and a
    // later call tries again. The backend's rights are used since the caller may not be the
    // sender.
    co_await admin.doc(messagePath).update(result);
    co_return result;
}

}  // namespace backend::local
