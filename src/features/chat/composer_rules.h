#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

// A mention being typed: the index of its "@" and the lower-cased text between it and the
// cursor.
struct MentionQuery final {
    int start = -1;
    QString query;

    friend bool operator==(const MentionQuery&, const MentionQuery&) = default;
};

// The composer text after an edit, with the cursor's new place.
struct ComposerText final {
    QString text;
    int cursor = 0;

    friend bool operator==(const ComposerText&, const ComposerText&) = default;
};

// How a file goes out: its message type and MIME type.
struct AttachmentKind final {
    FsMsgType type = FsMsgType::Doc;
    QString mimeType;

    friend bool operator==(const AttachmentKind&, const AttachmentKind&) = default;
};

// The rules of the composer: mentions, and the types of picked and dropped files.
class ComposerRules final {
public:
    static constexpr int kMaxMentionCandidates = 6;

    ComposerRules() = delete;

    // The cursor is the selection's start; an invalid selection (a negative end) puts it at
    // the end of the text. A mention is an "@" at the start of the text or after a blank,
    // with no blank between it and the cursor.
    [[nodiscard]] static std::optional<MentionQuery> detectMention(const QString& text,
                                                                   int selectionStart,
                                                                   int selectionEnd);
    // At most six members other than me, in their order: all for an empty query, else those
    // whose username starts with it or whose display name contains it (ignoring case).
    [[nodiscard]] static QList<FsUser> mentionCandidates(const QList<FsUser>& members,
                                                         const QString& me, const QString& query);
    // The text from the "@" to the cursor replaced by "@" + username + " ".
    [[nodiscard]] static ComposerText insertMention(const QString& text, int mentionStart,
                                                    int selectionStart, int selectionEnd,
                                                    const QString& username);

    // Documents' MIME type by lower-cased extension; "application/octet-stream" for others.
    [[nodiscard]] static QString mimeForExt(const QString& extension);
    // The text after the last "." of the lower-cased name, or empty.
    [[nodiscard]] static QString extensionOf(const QString& name);
    // A dropped file: images, videos and DICOM by extension, anything else a document.
    [[nodiscard]] static AttachmentKind droppedFileKind(const QString& name);
    // The extensions the document and DICOM choosers offer.
    [[nodiscard]] static QStringList documentExtensions();
    [[nodiscard]] static QStringList dicomExtensions();

    // What the composer says when text past the message limit was left out.
    [[nodiscard]] static QString textCutNotice(int maxLength);

    // "Voice note (12 s) — zelqo-voice-1.m4a".
    [[nodiscard]] static QString voiceNoteName(const QString& filePath, int durationSeconds);
};
