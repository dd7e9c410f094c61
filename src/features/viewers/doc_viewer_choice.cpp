/*
 * Picks the viewer for one message's attachment. of() settles the URL, name and extension first,
 * derives the two type flags from them, and then takes the first test that matches.
 */
#include "features/viewers/doc_viewer_choice.h"

#include <array>

#include "core/firestore/fs_message.h"

namespace {

constexpr std::array kOfficeExts{"doc", "docx", "xls",   "xlsx", "ppt",     "pptx", "odt",
                                 "ods", "odp",  "pages", "key",  "numbers", "rtf"};

}  // namespace

QString DocViewerChoice::extOf(const QString& text) {
    const int dot = text.lastIndexOf(u'.');
    if (dot < 0 || dot == text.size() - 1) return {};
    return text.mid(dot + 1).toLower();
}

bool DocViewerChoice::isOfficeExt(const QString& ext) {
    for (const char* office : kOfficeExts) {
        if (ext == QLatin1String(office)) return true;
    }
    return false;
}

DocViewerChoice DocViewerChoice::of(const FsMessage& message) {
    DocViewerChoice c;
    c.url = message.attachmentUrl.value_or(QString());
    c.name = message.attachmentName.value_or(QStringLiteral("Document"));
    c.ext = extOf(c.name);
    // The default name "Document" has no dot, so an unnamed attachment takes its extension from
    // the URL.
    if (c.ext.isEmpty()) c.ext = extOf(c.url);
    c.isDicom = message.type == FsMsgType::Dicom || c.ext == QLatin1String("dcm");
    c.isOffice = isOfficeExt(c.ext);
    const bool hasPreview = c.isOffice && !message.previewUrl.value_or(QString()).isEmpty();

    // The order matters, as several tests can hold at once: an Office file with a preview opens as
    // PdfPreview, a Dicom message named "scan.pdf" as Pdf, and an Image message named "x.dcm" as
    // Image although isDicom is true.
    if (c.url.isEmpty())
        c.body = Body::Unsupported;
    else if (hasPreview)
        c.body = Body::PdfPreview;
    else if (c.ext == QLatin1String("pdf"))
        c.body = Body::Pdf;
    else if (message.type == FsMsgType::Image)
        c.body = Body::Image;
    else if (c.isDicom)
        c.body = Body::Dicom;
    else if (c.isOffice)
        c.body = Body::Office;
    // Videos play inside the program rather than falling to the browser panel.
    else if (message.type == FsMsgType::Video)
        c.body = Body::Video;
    else
        c.body = Body::Unsupported;
    return c;
}
