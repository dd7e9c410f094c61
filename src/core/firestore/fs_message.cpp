/*
 * Converts chat message documents to FsMessage values and builds the fields that a send writes.
 * Message types go through fsMsgTypeName in both directions, with parseType searching it in
 * reverse, so each name is spelled once. The directions are not symmetric: fromDoc also reads the
 * preview, upload state, coordinates and live sharing times, which toMap omits. Whether a location
 * is live is worked out from the clock at each call, so it can lapse without a new snapshot.
 */
#include "core/firestore/fs_message.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

namespace {

// An unset value adds no key at all, so the map carries no null for it; a set but empty string is
// still written.
void putIfSet(backend::Fields& out, const char* key, const std::optional<QString>& v) {
    if (v) out.insert(QString::fromLatin1(key), *v);
}

}  // namespace

QString fsMsgTypeName(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
            return QStringLiteral("image");
        case FsMsgType::Video:
            return QStringLiteral("video");
        case FsMsgType::Doc:
            return QStringLiteral("doc");
        case FsMsgType::Dicom:
            return QStringLiteral("dicom");
        case FsMsgType::Audio:
            return QStringLiteral("audio");
        case FsMsgType::Location:
            return QStringLiteral("location");
        case FsMsgType::Contact:
            return QStringLiteral("contact");
        case FsMsgType::System:
            return QStringLiteral("system");
        // Leaves the switch for the shared return, so a value outside the enum is named "text" as
        // well.
        case FsMsgType::Text:
            break;
    }
    return QStringLiteral("text");
}

QString fsUploadStatusName(FsUploadStatus status) {
    switch (status) {
        case FsUploadStatus::Uploading:
            return QStringLiteral("uploading");
        case FsUploadStatus::Failed:
            return QStringLiteral("failed");
        // Shares the final return with values outside the enum, as Text does in fsMsgTypeName.
        case FsUploadStatus::Uploaded:
            break;
    }
    return QStringLiteral("uploaded");
}

FsMsgType FsMessage::parseType(const std::optional<QString>& name) {
    if (!name) return FsMsgType::Text;
    // Text is absent because it is the fallback below. A new type must be added here as well as to
    // fsMsgTypeName, or its messages would read back as text.
    static const FsMsgType kNamed[] = {FsMsgType::Image,   FsMsgType::Video, FsMsgType::Doc,
                                       FsMsgType::Dicom,   FsMsgType::Audio, FsMsgType::Location,
                                       FsMsgType::Contact, FsMsgType::System};
    for (FsMsgType t : kNamed) {
        if (*name == fsMsgTypeName(t)) return t;
    }
    return FsMsgType::Text;
}

FsMessage FsMessage::fromDoc(const backend::DocumentSnapshot& doc, const QString& chatId) {
    const FieldReader r(doc.data(), doc.path());
    FsMessage m;
    m.id = doc.id();
    m.chatId = chatId;
    m.senderId = r.string(QStringLiteral("senderId"));
    m.body = r.optString(QStringLiteral("body"));
    m.type = parseType(r.optString(QStringLiteral("type")));
    m.replyToId = r.optString(QStringLiteral("replyToId"));
    m.replyToBody = r.optString(QStringLiteral("replyToBody"));
    m.replyToSenderId = r.optString(QStringLiteral("replyToSenderId"));
    // Older writers stored other kinds here; they read as no reply type.
    if (auto t = r.lenientString(QStringLiteral("replyToType"))) m.replyToType = parseType(t);
    m.replyToAttachmentUrl = r.optString(QStringLiteral("replyToAttachmentUrl"));
    m.attachmentUrl = r.optString(QStringLiteral("attachmentUrl"));
    m.attachmentName = r.optString(QStringLiteral("attachmentName"));
    m.attachmentSizeBytes = r.integerFromNumber(QStringLiteral("attachmentSizeBytes"));
    m.mimeType = r.optString(QStringLiteral("mimeType"));
    m.thumbnailUrl = r.optString(QStringLiteral("thumbnailUrl"));
    m.previewUrl = r.optString(QStringLiteral("previewUrl"));
    m.isDeleted = r.boolean(QStringLiteral("isDeleted"));
    m.starredBy = r.stringList(QStringLiteral("starredBy"));
    // Each read without a stored time takes a fresh now, so two reads of an unchanged document may
    // compare unequal.
    m.createdAt = r.time(QStringLiteral("createdAt")).value_or(base::Clock::instance().now());
    m.editedAt = r.time(QStringLiteral("editedAt"));
    const QString status = r.string(QStringLiteral("uploadStatus"));
    // Any other value, or none, leaves the member's default of Uploaded in place.
    if (status == QLatin1String("uploading")) {
        m.uploadStatus = FsUploadStatus::Uploading;
    } else if (status == QLatin1String("failed")) {
        m.uploadStatus = FsUploadStatus::Failed;
    }
    // Has to follow the status. With no stored progress an uploading message starts at 0.0, and
    // the other two states get 1.0; a failed one can therefore read 1.0, so check uploadStatus
    // before taking the progress as success.
    const double defaultProgress = m.uploadStatus == FsUploadStatus::Uploading ? 0.0 : 1.0;
    m.uploadProgress = r.number(QStringLiteral("uploadProgress")).value_or(defaultProgress);
    m.uploadError = r.optString(QStringLiteral("uploadError"));
    m.latitude = r.number(QStringLiteral("latitude"));
    m.longitude = r.number(QStringLiteral("longitude"));
    m.liveEndsAt = r.time(QStringLiteral("liveEndsAt"));
    m.liveStoppedAt = r.time(QStringLiteral("liveStoppedAt"));
    return m;
}

// The id and chat id are not written, since reading takes them from the document and the caller.
// The sender, type, deletion flag, stars and creation time always go out, the rest only when set.
backend::Fields FsMessage::toMap() const {
    backend::Fields out;
    out.insert(QStringLiteral("senderId"), senderId);
    putIfSet(out, "body", body);
    out.insert(QStringLiteral("type"), fsMsgTypeName(type));
    putIfSet(out, "replyToId", replyToId);
    putIfSet(out, "replyToBody", replyToBody);
    putIfSet(out, "replyToSenderId", replyToSenderId);
    if (replyToType) out.insert(QStringLiteral("replyToType"), fsMsgTypeName(*replyToType));
    putIfSet(out, "replyToAttachmentUrl", replyToAttachmentUrl);
    putIfSet(out, "attachmentUrl", attachmentUrl);
    putIfSet(out, "attachmentName", attachmentName);
    if (attachmentSizeBytes)
        out.insert(QStringLiteral("attachmentSizeBytes"), *attachmentSizeBytes);
    putIfSet(out, "mimeType", mimeType);
    putIfSet(out, "thumbnailUrl", thumbnailUrl);
    out.insert(QStringLiteral("isDeleted"), isDeleted);
    out.insert(QStringLiteral("starredBy"), starredBy);
    out.insert(QStringLiteral("createdAt"), createdAt);
    if (editedAt) out.insert(QStringLiteral("editedAt"), *editedAt);
    return out;
}

// A stop time ends the sharing whatever its value, even before liveEndsAt. The end is exclusive:
// sharing until 10:00 is no longer live at 10:00 exactly. A location without an end time is never
// live.
bool FsMessage::isLiveLocation() const {
    return type == FsMsgType::Location && liveEndsAt && !liveStoppedAt &&
           *liveEndsAt > base::Clock::instance().now();
}
