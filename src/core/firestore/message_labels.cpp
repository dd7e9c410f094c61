#include "core/firestore/message_labels.h"

QString messageTypeLabel(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
            return QStringLiteral("📷 Photo");
        case FsMsgType::Video:
            return QStringLiteral("🎥 Video");
        case FsMsgType::Doc:
            return QStringLiteral("📄 Document");
        case FsMsgType::Dicom:
            return QStringLiteral("🩻 DICOM");
        case FsMsgType::Audio:
            return QStringLiteral("🎵 Audio");
        case FsMsgType::Location:
            return QStringLiteral("📍 Location");
        case FsMsgType::Contact:
            return QStringLiteral("👤 Contact");
        case FsMsgType::Text:
        case FsMsgType::System:
            break;
    }
    return QString();
}

QString uploadSummaryLabel(FsMsgType type) {
    switch (type) {
        case FsMsgType::Image:
            return QStringLiteral("📷 Photo");
        case FsMsgType::Video:
            return QStringLiteral("🎥 Video");
        case FsMsgType::Doc:
            return QStringLiteral("📄 Document");
        case FsMsgType::Dicom:
            return QStringLiteral("🩻 DICOM scan");
        case FsMsgType::Audio:
            return QStringLiteral("🎵 Audio");
        default:
            break;
    }
    return QStringLiteral("Attachment");
}
