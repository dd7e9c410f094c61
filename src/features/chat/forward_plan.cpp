/*
 * Decides what forwarding does with a single message, and words the report, title and button from
 * plain counts. It keeps no state and sends nothing itself; the caller acts on the returned
 * action.
 */
#include "features/chat/forward_plan.h"

namespace forward_plan {

Action actionFor(const FsMessage& message,
                 const std::function<bool(const QString&)>& isStorageUrl) {
    if (message.isDeleted) return Action::Skip;
    switch (message.type) {
        case FsMsgType::Text:
            return message.body.value_or(QString()).isEmpty() ? Action::Skip : Action::SendText;
        case FsMsgType::Image:
        case FsMsgType::Video:
        case FsMsgType::Doc:
        case FsMsgType::Dicom:
        case FsMsgType::Audio: {
            // A missing URL and an empty one are treated alike, and emptiness is tested first, so
            // isStorageUrl is not called with an empty string.
            const QString url = message.attachmentUrl.value_or(QString());
            return !url.isEmpty() && isStorageUrl(url) ? Action::Relink : Action::Skip;
        }
        case FsMsgType::Location:
        case FsMsgType::Contact:
        case FsMsgType::System:
            break;
    }
    return Action::Skip;
}

QString report(int messages, int skipped, int chats) {
    // `messages` includes the skipped ones and is not multiplied by the chats: 5 messages, 2
    // skipped and 3 chats give "Forwarded 3 message(s) to 3 chat(s) (2 skipped)".
    QString text =
        QStringLiteral("Forwarded %1 message(s) to %2 chat(s)").arg(messages - skipped).arg(chats);
    if (skipped > 0) text += QStringLiteral(" (%1 skipped)").arg(skipped);
    return text;
}

QString title(bool selectionMode, int selectedChats, int messages) {
    if (!selectionMode) return QStringLiteral("Forward %1 message(s)").arg(messages);
    if (selectedChats == 0) return QStringLiteral("Select chats");
    return QStringLiteral("%1 selected").arg(selectedChats);
}

QString buttonLabel(bool sending, int selectedChats) {
    return sending ? QStringLiteral("Forwarding…")
                   : QStringLiteral("Forward to %1").arg(selectedChats);
}

}  // namespace forward_plan
