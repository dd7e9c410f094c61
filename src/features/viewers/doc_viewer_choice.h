#pragma once

#include <QString>

struct FsMessage;

// Which viewer the document page shows for one attachment, and the values it decides on.
struct DocViewerChoice final {
    enum class Body { Unsupported, PdfPreview, Pdf, Image, Dicom, Office, Video };

    Body body = Body::Unsupported;
    QString url;   // the attachment URL, empty when absent
    QString name;  // the attachment name, "Document" when absent
    QString ext;
    bool isDicom = false;
    bool isOffice = false;

    [[nodiscard]] static DocViewerChoice of(const FsMessage& message);
    // The part after the last "." lower-cased; unlike the cache's rule, no query is cut and
    // any length counts.
    [[nodiscard]] static QString extOf(const QString& text);
    [[nodiscard]] static bool isOfficeExt(const QString& ext);

    friend bool operator==(const DocViewerChoice&, const DocViewerChoice&) = default;
};
