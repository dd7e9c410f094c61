/*
 * Pure text and number rules for sharing a deck, with no state between calls. When a presentation
 * starts, extensionOf() comes first, and its result decides the type and the need for conversion;
 * failureText() words what went wrong. clampPage() serves the stage once a deck is shown.
 */
#include "features/room/presentation_plan.h"

#include "core/sharing/mime_types.h"

namespace presentation_plan {

QStringList pickableExtensions() {
    return {QStringLiteral("pdf"), QStringLiteral("ppt"), QStringLiteral("pptx"),
            QStringLiteral("odp"), QStringLiteral("doc"), QStringLiteral("docx")};
}

// "Deck.PPTX" gives "pptx"; a name that ends in a dot gives an empty string, like one without a
// dot.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString mimeForExt(const QString& extension) {
    return mimeTypeOfExtension(extension).value_or(QStringLiteral("application/octet-stream"));
}

// Replaces one UTF-16 unit at a time, so the length stays the same: "Q3 plan.pdf" becomes
// "Q3_plan.pdf". A "/" is replaced too, which keeps the name a single part of storagePath().
QString safeName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!ok) c = u'_';
    }
    return out;
}

QString storagePath(const QString& meetingId, qint64 uploadMs, const QString& name) {
    return QStringLiteral("meetings/%1/presentations/%2-%3")
        .arg(meetingId)
        .arg(uploadMs)
        .arg(safeName(name));
}

// Compares exactly, so the extension must come in lower case, as extensionOf() returns it. An
// empty or unknown one counts as needing conversion.
bool needsConversion(const QString& extension) {
    return extension != QLatin1String("pdf");
}

QString keynoteNotice() {
    return QStringLiteral(
        "Keynote files don't convert reliably. Open the deck in Keynote → File → Export To → PDF, "
        "then share the PDF "
        "from Zelqo instead — it presents instantly with perfect layout.");
}

QString failureText(const QString& error) {
    // The first match wins: a message naming both a .key and a .ppt file gets the Keynote hint.
    // ".ppt" also matches ".pptx".
    const QString lower = error.toLower();
    QString hint;
    if (lower.contains(QLatin1String(".key")))
        hint = QStringLiteral(
            "Keynote (.key) files convert unreliably. Try exporting the deck as PDF from Keynote "
            "(File → Export To → "
            "PDF) and presenting that.");
    else if (lower.contains(QLatin1String(".ppt")))
        hint = QStringLiteral(
            "PowerPoint upload reached the server but conversion failed. If this persists, export "
            "the deck as PDF from "
            "PowerPoint and re-share.");
    // "keynote", not any "key": an "API key" or a "keyboard" in a message is no deck format.
    else if (lower.contains(QLatin1String("keynote")))
        hint = QStringLiteral("Try exporting the deck as PDF before sharing.");
    if (hint.isEmpty()) return QStringLiteral("Couldn't start presentation: ") + error;
    return QStringLiteral("Couldn't start presentation.\n") + hint;
}

// With 10 pages, 0 gives 1 and 12 gives 10; with the length unknown, 12 stays 12.
int clampPage(int page, int pageCount) {
    if (page < 1) return 1;
    return pageCount > 0 && page > pageCount ? pageCount : page;
}

QString formatsLine() {
    return QStringLiteral("PDF · PPT · PPTX · ODP · DOC · DOCX");
}

}  // namespace presentation_plan
