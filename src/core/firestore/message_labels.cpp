/*
 * Picks the short text that stands for a message by its type, or for a chat by its type and title.
 * Message labels come from two constant tables, the wording peculiar to one place first and the
 * general one second, with a fixed answer when neither has a row. Nothing is stored between calls.
 */
#include "core/firestore/message_labels.h"

namespace {

struct TypeLabel {
    FsMsgType type;
    const char16_t* symbol;
    const char16_t* word;
    // Whether the starred list puts the file name in place of the word.
    bool namedInStarred = false;
};

constexpr TypeLabel kLabels[] = {
    {FsMsgType::Image, u"📷", u"Photo"},        {FsMsgType::Video, u"🎥", u"Video"},
    {FsMsgType::Doc, u"📄", u"Document", true}, {FsMsgType::Dicom, u"🩻", u"DICOM", true},
    {FsMsgType::Audio, u"🎵", u"Audio"},        {FsMsgType::Location, u"📍", u"Location"},
    {FsMsgType::Contact, u"👤", u"Contact"},
};

// Where one place words a type its own way.
struct PlaceLabel {
    LabelPlace place;
    FsMsgType type;
    const char16_t* label;
};

// Searched before kLabels, so a row here wins: a DICOM upload reads "DICOM scan", while other
// places say "DICOM".
constexpr PlaceLabel kPlaceLabels[] = {
    {LabelPlace::Upload, FsMsgType::Dicom, u"🩻 DICOM scan"},
    {LabelPlace::Upload, FsMsgType::Location, u"Attachment"},
    {LabelPlace::Upload, FsMsgType::Contact, u"Attachment"},
    {LabelPlace::Reply, FsMsgType::Audio, u"🎤 Voice note"},
};

}  // namespace

QString messageTypeLabel(FsMsgType type, LabelPlace place, const QString& name) {
    for (const PlaceLabel& p : kPlaceLabels) {
        if (p.place == place && p.type == type) return QString::fromUtf16(p.label);
    }
    for (const TypeLabel& l : kLabels) {
        if (l.type != type) continue;
        // A document named "a.pdf" shows its symbol and "a.pdf" in the starred list, but
        // "Document" elsewhere or when the name is empty. The symbol stays either way.
        const bool named = place == LabelPlace::Starred && l.namedInStarred && !name.isEmpty();
        return QString::fromUtf16(l.symbol) + u' ' + (named ? name : QString::fromUtf16(l.word));
    }
    return place == LabelPlace::Upload ? QStringLiteral("Attachment") : QString();
}

QString chatListLabel(const std::optional<FsChat>& chat) {
    if (!chat) return QStringLiteral("Chat");
    const QString title = chat->title.value_or(QString());
    // Saved messages ignore any stored title. There is no default case, so the compiler can warn
    // when a chat type is added.
    switch (chat->type) {
        case FsChatType::Self:
            return QStringLiteral("Saved Messages");
        case FsChatType::Group:
            return title.isEmpty() ? QStringLiteral("Group") : title;
        case FsChatType::Direct:
        case FsChatType::Broadcast:
            break;
    }
    return title.isEmpty() ? QStringLiteral("Chat") : title;
}
