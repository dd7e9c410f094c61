#include "backend/deployment.h"
#include "base/async.h"
#include "core/location/location_service.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/location/location_link.h"

// The location messages of the conversation: where a tap opens them, and the sender's stop.

std::optional<FsMessage> ChatScreenState::messageById(const QString& messageId) const {
    for (const FsMessage& m : messages_) {
        if (m.id == messageId) return m;
    }
    return std::nullopt;
}

std::optional<QUrl> ChatScreenState::mapLinkFor(const QString& messageId) const {
    const std::optional<FsMessage> message = messageById(messageId);
    if (!message || message->type != FsMsgType::Location) return std::nullopt;
    return LocationLink::mapUrl(backend::Deployment::instance().mapServiceUrl(), *message);
}

void ChatScreenState::stopLiveLocation(const QString& messageId) {
    const std::optional<FsMessage> message = messageById(messageId);
    // Only the sender's bubble offers Stop; the backend refuses anyone else's write anyway.
    if (!message || message->senderId != myUid_) return;
    base::runDetached(LocationService::instance().stopLiveLocation(args_.chatId, messageId),
                      QStringLiteral("[live-location] stop "));
}
