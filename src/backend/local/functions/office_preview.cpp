// The stand-in's office preview: converts a message's office attachment to PDF with a
// headless office suite where one is installed, stores the PDF and writes its URL into the
// message's "previewUrl".
#include <qcoro/qcoroprocess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/path.h"

namespace backend::local {
namespace {

constexpr qint64 kMaxSourceBytes = 100LL * 1024 * 1024;
constexpr int kConvertTimeoutMs = 120000;

std::optional<QString>& converterOverride() {
    static std::optional<QString> program;
    return program;
}

BackendError fail(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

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

QString officeConverterProgram() {
    if (converterOverride()) return *converterOverride();
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return {};
}

QCoro::Task<QByteArray> convertToPdf(QByteArray original, QString ext, QString program) {
    QTemporaryDir work;
    if (!work.isValid())
        throw fail(code::kInternal, QStringLiteral("No temporary folder for the conversion."));
    const QString input = work.filePath(QStringLiteral("document.") + ext);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(original) != original.size()) {
        throw fail(code::kInternal, QStringLiteral("Couldn't write the document for conversion."));
    }
    in.close();

    // A private profile, so that a running office suite of the user is not asked to convert.
    QProcess process;
    process.setProgram(program);
    process.setArguments(
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
         QStringLiteral("--outdir"), work.path(), input});
    process.setProcessChannelMode(QProcess::MergedChannels);
    co_await qCoro(process).start();
    const bool finished =
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(kConvertTimeoutMs));
    if (!finished) {
        process.kill();
        throw fail(code::kDeadlineExceeded,
                   QStringLiteral("The office document took too long to convert."));
    }
    QFile pdf(work.filePath(QStringLiteral("document.pdf")));
    if (process.exitCode() != 0 || !pdf.open(QIODevice::ReadOnly) || pdf.size() == 0) {
        throw fail(code::kFailedPrecondition,
                   QStringLiteral("The office document could not be converted to PDF."));
    }
    co_return pdf.readAll();
}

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
    LocalFirestore& admin = *context.admin;
    const DocumentSnapshot chat = co_await admin.doc(QStringLiteral("chats/") + chatId).get();
    const Value members = chat.get(QStringLiteral("memberIds"));
    bool member = false;
    if (const Array* ids = members.asArray()) {
        for (const Value& id : *ids) member = member || id.toString() == caller.uid;
    }
    if (!chat.exists() || !member)
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Only the chat's members can preview its documents."));

    const QString messagePath =
        QStringLiteral("chats/") + chatId + QStringLiteral("/messages/") + messageId;
    const DocumentSnapshot message = co_await admin.doc(messagePath).get();
    if (!message.exists())
        throw fail(code::kNotFound, QStringLiteral("The message does not exist."));
    const QString existing = message.get(QStringLiteral("previewUrl")).toString().trimmed();
    if (!existing.isEmpty()) {
        Fields result;
        result.insert(QStringLiteral("previewUrl"), Value(existing));
        co_return result;
    }

    const QString name = message.get(QStringLiteral("attachmentName")).toString();
    const QString ext = QFileInfo(name).suffix().toLower();
    if (!isOfficeExt(ext))
        throw fail(code::kInvalidArgument,
                   QStringLiteral("The attachment is not an office document."));

    const QString program = officeConverterProgram();
    if (program.isEmpty()) {
        throw fail(
            code::kUnavailable,
            QStringLiteral(
                "No office document converter is installed on this computer. Install LibreOffice "
                "to preview office documents, or open the original."));
    }

    // The stand-in acts with its own rights on its own storage.
    const std::shared_ptr<Engine> engine(context.engine, [](Engine*) {});
    LocalStorage storage(engine, [] { return Identity{.admin = true}; });
    const std::optional<QString> source =
        storage.objectPathFromUrl(message.get(QStringLiteral("attachmentUrl")).toString());
    if (!source)
        throw fail(code::kFailedPrecondition,
                   QStringLiteral("The attachment is not in this backend's storage."));
    const QByteArray original = co_await storage.getData(*source, kMaxSourceBytes);

    const QByteArray pdf = co_await convertToPdf(original, ext, program);
    const QString target = QStringLiteral("chats/") + chatId + QStringLiteral("/previews/") +
                           messageId + QStringLiteral(".pdf");
    UploadMetadata metadata;
    metadata.contentType = QStringLiteral("application/pdf");
    const std::shared_ptr<UploadTask> upload = storage.putData(target, pdf, metadata);
    co_await upload->result();
    const QString url = co_await storage.downloadUrl(target);
    Fields result;
    result.insert(QStringLiteral("previewUrl"), Value(url));
    co_await admin.doc(messagePath).update(result);
    co_return result;
}

}  // namespace backend::local
