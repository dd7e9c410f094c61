/*
 * Decides what the documents page says and shows for a message: its kind, colour, picture, share
 * link and size, and whether it passes a filter or a search. The functions keep no state and
 * depend only on their arguments and the theme. Optional message fields are replaced by fallbacks
 * here, so callers get plain strings, where an empty link means there is none.
 */
#include "features/home/tabs/docs_texts.h"

#include "core/firestore/message_labels.h"
#include "theme/app_theme.h"

// The order is part of the contract: DocsTab creates its buttons in this order and finds them
// again by index.
QList<DocFilterChip> DocsTexts::chips() {
    return {{DocFilter::All, QStringLiteral("All"), ui::Glyph::Apps},
            {DocFilter::Images, QStringLiteral("Images"), ui::Glyph::Image},
            {DocFilter::Videos, QStringLiteral("Videos"), ui::Glyph::Movie},
            {DocFilter::Docs, QStringLiteral("Docs"), ui::Glyph::Description},
            {DocFilter::Dicom, QStringLiteral("DICOM"), ui::Glyph::Medical}};
}

// Audio, location and contact messages have no chip of their own, so they pass only under All.
bool DocsTexts::fits(DocFilter filter, FsMsgType type) {
    switch (filter) {
        case DocFilter::All:
            return true;
        case DocFilter::Images:
            return type == FsMsgType::Image;
        case DocFilter::Videos:
            return type == FsMsgType::Video;
        case DocFilter::Docs:
            return type == FsMsgType::Doc;
        case DocFilter::Dicom:
            return type == FsMsgType::Dicom;
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // new filter lacks a case.
    return false;
}

// A missing name or body counts as empty and so matches no search text. The match is anywhere
// inside a word: "CT" finds "Direct.pdf". Blanks are not trimmed here; DocsState does that
// beforehand.
bool DocsTexts::matchesSearch(const FsMessage& message, const QString& search) {
    if (search.isEmpty()) return true;
    const QString q = search.toLower();
    return message.attachmentName.value_or(QString()).toLower().contains(q) ||
           message.body.value_or(QString()).toLower().contains(q);
}

// The unit is chosen before rounding: 1536 gives "1.5 KB", 5242880 gives "5.0 MB", and 1048575,
// still below a megabyte, gives "1024.0 KB".
QString DocsTexts::formatBytes(qint64 size) {
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1048576;
    constexpr qint64 kGb = 1073741824;
    if (size < kKb) return QString::number(size) + QStringLiteral(" B");
    if (size < kMb) return QString::number(double(size) / kKb, 'f', 1) + QStringLiteral(" KB");
    if (size >= kGb) return QString::number(double(size) / kGb, 'f', 2) + QStringLiteral(" GB");
    return QString::number(double(size) / kMb, 'f', 1) + QStringLiteral(" MB");
}

QString DocsTexts::chatLabel(const std::optional<FsChat>& chat) {
    return chatListLabel(chat);
}

QString DocsTexts::senderLabel(const std::optional<FsUser>& sender) {
    if (!sender) return QStringLiteral("…");
    if (!sender->displayName.isEmpty()) return sender->displayName;
    return QStringLiteral("@") + sender->username;
}

QString DocsTexts::title(const FsMessage& message) {
    return message.attachmentName.value_or(QStringLiteral("Attachment"));
}

// The first four kinds use the same icons as their filter chips in chips(); keep the two in step.
ui::Glyph DocsTexts::kindIcon(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
            return ui::Glyph::Image;
        case FsMsgType::Video:
            return ui::Glyph::Movie;
        case FsMsgType::Doc:
            return ui::Glyph::Description;
        case FsMsgType::Dicom:
            return ui::Glyph::Medical;
        case FsMsgType::Audio:
            return ui::Glyph::AudioTrack;
        case FsMsgType::Location:
            return ui::Glyph::LocationPin;
        case FsMsgType::Contact:
            return ui::Glyph::Person;
        default:
            return ui::Glyph::File;
    }
}

QColor DocsTexts::kindColor(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
        case FsMsgType::Contact:
            return QColor(0x8E, 0x24, 0xAA);
        case FsMsgType::Video:
            return QColor(0x1E, 0x88, 0xE5);
        case FsMsgType::Doc:
            return QColor(0x15, 0x65, 0xC0);
        case FsMsgType::Dicom:
            return AppTheme::brand();
        case FsMsgType::Audio:
            return QColor(0xFF, 0x70, 0x43);
        case FsMsgType::Location:
            return QColor(0x00, 0x89, 0x7B);
        default:
            return QColor(0x66, 0x77, 0x81);
    }
}

// An image without an attachment link gets no picture even if it has a preview, while other kinds
// never fall back to the attachment, which need not be a picture.
QString DocsTexts::thumbUrl(const FsMessage& message) {
    if (message.type == FsMsgType::Image) return message.attachmentUrl.value_or(QString());
    return message.previewUrl.value_or(QString());
}

// Any search or any filter but All means that rows may exist but are hidden, so the advice is to
// loosen them.
QPair<QString, QString> DocsTexts::emptyTexts(const QString& search, DocFilter filter) {
    if (!search.isEmpty() || filter != DocFilter::All)
        return {QStringLiteral("No matches"),
                QStringLiteral("Try a different filter or search term.")};
    return {QStringLiteral("No documents yet"),
            QStringLiteral("Documents shared in your chats — PDFs, images, videos, DICOM scans — "
                           "will show up here.")};
}

QString DocsTexts::shareLink(const FsMessage& message) {
    // An empty preview link counts as missing. The optional is dereferenced only after it proved
    // to hold a non-empty string.
    if (!message.previewUrl.value_or(QString()).isEmpty()) return *message.previewUrl;
    return message.attachmentUrl.value_or(QString());
}

QString DocsTexts::shareName(const FsMessage& message) {
    // Replaces only a missing name; a name that is present but empty stays empty. title() works
    // the same way with another word.
    return message.attachmentName.value_or(QStringLiteral("Document"));
}
