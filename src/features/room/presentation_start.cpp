/*
 * Takes a deck from the file chooser to a running presentation, in one coroutine. The steps run in
 * order: pick, check, upload, convert if it is not a PDF, then write to the meeting. Outcomes come
 * back as a PresentationStart; the exceptions caught here are worded by failed().
 */
#include "features/room/presentation_start.h"

#include "backend/errors.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/presentation_repo.h"
#include "features/room/presentation_plan.h"
#include "platform/file_chooser.h"

namespace {

constexpr int kNoticeSeconds = 10;
constexpr int kFailureSeconds = 8;

PresentationStart failed(const QString& error) {
    return {PresentationStart::Outcome::Failed, presentation_plan::failureText(error),
            kFailureSeconds};
}

}  // namespace

QCoro::Task<PresentationStart> startPresentation(QString meetingId, QString myUid) {
    namespace plan = presentation_plan;
    try {
        const std::optional<platform::PickedFile> picked =
            co_await platform::FileChooser::instance().pickFile(plan::pickableExtensions(), true);
        if (!picked || !picked->bytes) co_return PresentationStart{};
        // A file without a name becomes "Slides", which has no extension and so goes through
        // conversion.
        const QString name = picked->name.isEmpty() ? QStringLiteral("Slides") : picked->name;
        const QString ext = plan::extensionOf(name);
        if (ext == QLatin1String("key"))
            co_return PresentationStart{PresentationStart::Outcome::Notice, plan::keynoteNotice(),
                                        kNoticeSeconds};
        // 80 * 1024 * 1024 = 83,886,080 bytes still pass; the check comes before the upload
        // starts.
        if (picked->bytes->size() > plan::kMaxDeckBytes)
            co_return failed(QStringLiteral("The deck is larger than 80 MB."));

        // The time in the path keeps a deck shared again under the same name apart from the
        // earlier upload.
        const qint64 nowMs = base::Clock::instance().now().toMillisecondsSinceEpoch();
        const QString path = plan::storagePath(meetingId, nowMs, name);
        PresentationRepo& files = PresentationRepo::instance();
        QString fileUrl =
            co_await files.uploadDeck(path, meetingId, name, plan::mimeForExt(ext), *picked->bytes);
        // The converted file's URL replaces the upload's, since the stage loads the deck as a PDF.
        if (plan::needsConversion(ext)) fileUrl = co_await files.convertToPdf(path, meetingId);
        // Comes last, so a deck whose upload or conversion threw is not announced to the meeting.
        co_await MeetingsRepo::instance().startPresentation(meetingId, name, fileUrl, myUid);
        co_return PresentationStart{PresentationStart::Outcome::Started, {}, 0};
    } catch (const backend::BackendError& e) {
        co_return failed(e.text().isEmpty() ? e.code() : e.text());
    } catch (const std::exception& e) {
        co_return failed(failureWords(e));
    }
}
