#pragma once

#include <QString>
#include <QStringList>

// How a slide deck picked in a meeting is named, typed and stored, what a failure says, and
// which page is shown. Pure rules of the presentation.
namespace presentation_plan {

// The largest deck that is uploaded and downloaded.
inline constexpr qint64 kMaxDeckBytes = 80LL * 1024 * 1024;
// The resolution pages are rendered at.
inline constexpr int kRenderDpi = 110;

// The file chooser's list.
[[nodiscard]] QStringList pickableExtensions();
// After the last ".", in lower case; empty when the name has none.
[[nodiscard]] QString extensionOf(const QString& name);
[[nodiscard]] QString mimeForExt(const QString& extension);
// Every character other than A-Z, a-z, 0-9, ".", "_" and "-" becomes "_".
[[nodiscard]] QString safeName(const QString& name);
// "meetings/<id>/presentations/<upload ms>-<safe name>".
[[nodiscard]] QString storagePath(const QString& meetingId, qint64 uploadMs, const QString& name);
[[nodiscard]] bool needsConversion(const QString& extension);
// Shown instead of uploading a Keynote deck.
[[nodiscard]] QString keynoteNotice();
// The snack bar of a failed start, with a hint chosen from the failure's text.
[[nodiscard]] QString failureText(const QString& error);
// A page of a shared document, kept within the deck once its length is known (0: unknown).
[[nodiscard]] int clampPage(int page, int pageCount);
// The More sheet's second line for "Present slides".
[[nodiscard]] QString formatsLine();

}  // namespace presentation_plan
