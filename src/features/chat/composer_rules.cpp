/*
 * Holds the composer's text and file decisions as functions that keep no state. For mentions,
 * detectMention finds the query behind the cursor, mentionCandidates filters the members by it,
 * and insertMention replaces it with the chosen username, using the start that detectMention
 * returned. For files, the extension alone decides the message type and MIME type; the content is
 * not read.
 */
#include "features/chat/composer_rules.h"

#include "core/sharing/mime_types.h"

namespace {

// A negative bound means no selection, and the cursor then counts as at the end. Otherwise the
// start counts, capped at the text's length so that text.at() stays in range.
int cursorOf(const QString& text, int selectionStart, int selectionEnd) {
    if (selectionStart < 0 || selectionEnd < 0) return int(text.size());
    return std::min(selectionStart, int(text.size()));
}

}  // namespace

std::optional<MentionQuery> ComposerRules::detectMention(const QString& text, int selectionStart,
                                                         int selectionEnd) {
    const int cursor = cursorOf(text, selectionStart, selectionEnd);
    // Walks back from the cursor to the nearest '@'. In "hi @Jonas" with the cursor at 6 it stops
    // at 3 and returns the query "jo"; what follows the cursor is not part of it.
    for (int i = cursor - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c.isSpace()) return std::nullopt;
        if (c == u'@') {
            // An '@' inside a word, as in "a@b", is no mention.
            if (i > 0 && !text.at(i - 1).isSpace()) return std::nullopt;
            return MentionQuery{i, text.mid(i + 1, cursor - i - 1).toLower()};
        }
    }
    return std::nullopt;
}

QList<FsUser> ComposerRules::mentionCandidates(const QList<FsUser>& members, const QString& me,
                                               const QString& query) {
    const QString q = query.toLower();
    QList<FsUser> out;
    for (const FsUser& u : members) {
        if (out.size() >= kMaxMentionCandidates) break;
        if (u.uid == me) continue;
        // The username must begin with the query, while the display name may contain it anywhere.
        // An empty query, right after typing '@', lets everyone but me through, up to the limit.
        if (!q.isEmpty() && !u.username.toLower().startsWith(q) &&
            !u.displayName.toLower().contains(q))
            continue;
        out.append(u);
    }
    return out;
}

ComposerText ComposerRules::insertMention(const QString& text, int mentionStart, int selectionStart,
                                          int selectionEnd, const QString& username) {
    // A cursor before the mention is raised to its start; otherwise text.mid(cursor) would repeat
    // the characters in between.
    const int cursor = std::max(cursorOf(text, selectionStart, selectionEnd), mentionStart);
    const QString inserted = u'@' + username + u' ';
    ComposerText out;
    out.text = text.left(mentionStart) + inserted + text.mid(cursor);
    // Puts the cursor behind the added space: "hi @jo" with start 3, cursor 6 and username "john"
    // becomes "hi @john " with the cursor at 3 + 6 = 9.
    out.cursor = mentionStart + int(inserted.size());
    return out;
}

QString ComposerRules::mimeForExt(const QString& extension) {
    return mimeTypeOfExtension(extension.toLower())
        .value_or(QStringLiteral("application/octet-stream"));
}

QString ComposerRules::extensionOf(const QString& name) {
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(u'.');
    // Only the last dot counts: "a.tar.GZ" gives "gz". A name without a dot, or ending in one,
    // gives an empty string.
    return dot < 0 ? QString() : lower.mid(dot + 1);
}

AttachmentKind ComposerRules::droppedFileKind(const QString& name) {
    static const QStringList images{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                    QStringLiteral("png"),  QStringLiteral("gif"),
                                    QStringLiteral("heic"), QStringLiteral("webp"),
                                    QStringLiteral("bmp")};
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"),
                                    QStringLiteral("m4v"), QStringLiteral("webm")};
    // Already lowercase, as the lists are, so "SCAN.DCM" is recognised as Dicom.
    const QString ext = extensionOf(name);
    if (images.contains(ext)) {
        return {FsMsgType::Image, ext == QLatin1String("png") ? QStringLiteral("image/png")
                                                              : QStringLiteral("image/jpeg")};
    }
    if (videos.contains(ext)) {
        return {FsMsgType::Video, ext == QLatin1String("mov") ? QStringLiteral("video/quicktime")
                                                              : QStringLiteral("video/mp4")};
    }
    if (dicomExtensions().contains(ext))
        return {FsMsgType::Dicom, QStringLiteral("application/dicom")};
    // Whatever no list above names is sent as a document, including a file without an extension;
    // documentExtensions() is not consulted.
    return {FsMsgType::Doc, mimeForExt(ext)};
}

QStringList ComposerRules::documentExtensions() {
    return {QStringLiteral("pdf"),   QStringLiteral("txt"),  QStringLiteral("rtf"),
            QStringLiteral("doc"),   QStringLiteral("docx"), QStringLiteral("xls"),
            QStringLiteral("xlsx"),  QStringLiteral("ppt"),  QStringLiteral("pptx"),
            QStringLiteral("odt"),   QStringLiteral("ods"),  QStringLiteral("odp"),
            QStringLiteral("pages"), QStringLiteral("key"),  QStringLiteral("numbers"),
            QStringLiteral("csv")};
}

QStringList ComposerRules::dicomExtensions() {
    return {QStringLiteral("dcm"), QStringLiteral("dicom")};
}

QString ComposerRules::textCutNotice(int maxLength) {
    // %L1 writes the number in the default locale's style, for example 4,000 in English.
    return QStringLiteral("A message can be at most %L1 characters long: the rest was left out")
        .arg(maxLength);
}

QString ComposerRules::voiceNoteName(const QString& filePath, int durationSeconds) {
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    const QString fileName = filePath.mid(filePath.lastIndexOf(u'/') + 1);
    // The seconds are filled in before the name, so a "%1" within a file name is left as it is.
    // "/tmp/a.m4a" with 7 seconds gives "Voice note (7 s) — a.m4a".
    return QStringLiteral("Voice note (%1 s) — %2").arg(durationSeconds).arg(fileName);
}
