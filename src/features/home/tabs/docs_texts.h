#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"
#include "ui/glyphs.h"

// The kind chips of the documents page.
enum class DocFilter { All, Images, Videos, Docs, Dicom };

struct DocFilterChip final {
    DocFilter filter;
    QString label;
    ui::Glyph icon;
};

// The documents page's texts and rules, without widgets.
class DocsTexts final {
public:
    DocsTexts() = delete;

    [[nodiscard]] static QList<DocFilterChip> chips();
    [[nodiscard]] static bool fits(DocFilter filter, FsMsgType type);
    // The name or body contains the search (both lower-cased); an empty search fits all.
    [[nodiscard]] static bool matchesSearch(const FsMessage& message, const QString& search);
    // "1023 B", "1.0 KB", "1.0 MB", "1.00 GB".
    [[nodiscard]] static QString formatBytes(qint64 size);
    [[nodiscard]] static QString chatLabel(const std::optional<FsChat>& chat);
    // The display name; "…" while reading or without a record; else "@" and the username.
    [[nodiscard]] static QString senderLabel(const std::optional<FsUser>& sender);
    [[nodiscard]] static QString title(const FsMessage& message);
    [[nodiscard]] static ui::Glyph kindIcon(FsMsgType type);
    [[nodiscard]] static QColor kindColor(FsMsgType type);
    // The picture a row shows: the attachment of an image, else the preview; empty for none.
    [[nodiscard]] static QString thumbUrl(const FsMessage& message);
    [[nodiscard]] static bool hasImageThumb(const FsMessage& message) {
        return !thumbUrl(message).isEmpty();
    }
    // The empty state's two lines.
    [[nodiscard]] static QPair<QString, QString> emptyTexts(const QString& search,
                                                            DocFilter filter);
    // The link a share sends: the preview, else the attachment; empty for none.
    [[nodiscard]] static QString shareLink(const FsMessage& message);
    [[nodiscard]] static QString shareName(const FsMessage& message);
};
