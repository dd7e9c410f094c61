// The stand-in's conversion of a slide deck uploaded to a meeting into the PDF every room
// renders: a PDF is served as it is, an office deck goes through the office converter in the
// sandbox (convertToPdf).
#include <QFileInfo>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/local/meeting_roles.h"
#include "backend/path.h"

namespace backend::local {
namespace {

constexpr qint64 kMaxDeckBytes = 80LL * 1024 * 1024;

BackendError fail(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

const QStringList& deckExtensions() {
    static const QStringList kDecks{QStringLiteral("ppt"), QStringLiteral("pptx"),
                                    QStringLiteral("odp"), QStringLiteral("doc"),
                                    QStringLiteral("docx")};
    return kDecks;
}

// "meetings/<id>/presentations/<name>" and nothing else: no deeper folder, no odd segment.
bool isDeckPath(const QString& storagePath, const QString& meetingId) {
    const QStringList s = storagePath.split(u'/');
    return s.size() == 4 && s[0] == QLatin1String("meetings") && s[1] == meetingId &&
           s[2] == QLatin1String("presentations") && path::isValidSegment(s[3]);
}

// The rendition replaces an earlier rendition only: a member's upload under its name is
// theirs, which the caller could not replace.
void refuseMembersUploadAt(const LocalStorage& storage, const QString& target) {
    const std::optional<QString> uploader = storage.uploaderOf(target);
    if (uploader && !uploader->isEmpty()) {
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Another deck is stored under this deck's PDF name. Rename the "
                                  "deck and share it again."));
    }
}

Fields previewAt(const QString& url) {
    Fields answer;
    answer.insert(QStringLiteral("previewUrl"), Value(url));
    return answer;
}

}  // namespace

QCoro::Task<Fields> convertStoragePathToPdf(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    if (caller.uid.isEmpty())
        throw fail(code::kUnauthenticated, QStringLiteral("Sign in to present slides."));
    const QString meetingId = arguments.value(QStringLiteral("meetingId")).toString();
    const QString storagePath = arguments.value(QStringLiteral("storagePath")).toString();
    if (!path::isValidSegment(meetingId) || !isDeckPath(storagePath, meetingId)) {
        throw fail(code::kInvalidArgument,
                   QStringLiteral("A deck under the meeting's presentations folder is needed."));
    }
    LocalFirestore& admin = *context.admin;
    const DocumentSnapshot meeting =
        co_await admin.doc(QStringLiteral("meetings/") + meetingId).get();
    if (!meeting.exists()) throw fail(code::kNotFound, QStringLiteral("Meeting not found"));
    const Fields m = meeting.data();
    if (!meeting_roles::mayPublish(m, caller.uid)) {
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Only participants who may present can share slides."));
    }
    const QString status = textOf(m, QStringLiteral("status"));
    if (status == QLatin1String("ended") || status == QLatin1String("cancelled")) {
        throw fail(code::kFailedPrecondition, QStringLiteral("This meeting is over."));
    }

    // The deck is read with the caller's rights, as their own download would be; the PDF made
    // of it is the backend's.
    const std::shared_ptr<Engine> engine(context.engine, [](Engine*) {});
    LocalStorage asCaller(engine, [caller] { return caller; });
    LocalStorage storage(engine, [] { return Identity{.admin = true}; });
    const QString ext = QFileInfo(storagePath).suffix().toLower();
    if (ext == QLatin1String("pdf")) {
        co_return previewAt(
            co_await asCaller.downloadUrl(storagePath));  // fails when it is not there
    }
    if (!deckExtensions().contains(ext)) {
        throw fail(
            code::kInvalidArgument,
            QStringLiteral("Only PDF, PowerPoint, OpenDocument and Word decks can be presented."));
    }
    const QString program = officeConverterProgram();
    if (program.isEmpty()) {
        throw fail(
            code::kFailedPrecondition,
            QStringLiteral(
                "No office document converter is installed on this computer. Export the deck as "
                "PDF and present that."));
    }
    const QByteArray original = co_await asCaller.getData(storagePath, kMaxDeckBytes);
    const QString target = storagePath + QStringLiteral(".pdf");
    refuseMembersUploadAt(storage, target);
    const QByteArray pdf = co_await convertToPdf(original, ext, program);
    refuseMembersUploadAt(storage, target);  // one may have come during the conversion
    UploadMetadata metadata;
    metadata.contentType = QStringLiteral("application/pdf");
    metadata.customMetadata.insert(QStringLiteral("meetingId"), meetingId);
    metadata.customMetadata.insert(QStringLiteral("uploaderUid"), caller.uid);
    const std::shared_ptr<UploadTask> upload = storage.putData(target, pdf, metadata);
    co_await upload->result();
    co_return previewAt(co_await storage.downloadUrl(target));
}

}  // namespace backend::local
