/*
 * Maps a file extension to its MIME type through a fixed table, judging by the extension alone and
 * never by the file's content. An extension outside the table gives no value, which leaves the
 * choice of a fallback type to the caller.
 */
#include "core/sharing/mime_types.h"

#include <QHash>

std::optional<QString> mimeTypeOfExtension(const QString& extension) {
    // Built on the first call and constant afterwards, so later calls only do the lookup. Several
    // extensions may share a type, as "jpg" and "jpeg" do, so a type does not lead back to one
    // extension.
    static const QHash<QString, QString> kTypes{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("ods"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
        {QStringLiteral("odp"), QStringLiteral("application/vnd.oasis.opendocument.presentation")},
        {QStringLiteral("pages"), QStringLiteral("application/vnd.apple.pages")},
        {QStringLiteral("key"), QStringLiteral("application/vnd.apple.keynote")},
        {QStringLiteral("numbers"), QStringLiteral("application/vnd.apple.numbers")},
        {QStringLiteral("dcm"), QStringLiteral("application/dicom")},
        {QStringLiteral("dicom"), QStringLiteral("application/dicom")},
    };
    // The match is exact and case-sensitive: "pdf" is found, but "PDF" and ".pdf" are not. Callers
    // must pass the extension in lower case and without its dot.
    const auto it = kTypes.constFind(extension);
    // Tested before the iterator is read, because the end iterator must not be dereferenced. An
    // empty extension ends here too, as the table has no such key.
    if (it == kTypes.constEnd()) return std::nullopt;
    return *it;
}
