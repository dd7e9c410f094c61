#pragma once
// The start-up benchmark's community on top of the demo seed: the member's own account,
// signed in and verified, and enough colleagues, direct chats and messages that the member
// has 80 chats holding 10,000 messages, plus a call history and a few status stories.

#include <qcoro/qcorotask.h>

#include <QString>

namespace backend::local {
class LocalBackend;
}

namespace bench {

inline constexpr int kMemberChats = 80;
inline constexpr int kMemberMessages = 10000;

// How many chats and messages the member has; `unread` more messages from the peer of the
// newest chat, which has no read mark.
struct CommunitySize {
    int chats = kMemberChats;
    int messages = kMemberMessages;
    int unread = 0;
};

// Signs the member in on `backend` (the session is kept in its session file), fills in the
// profile and tops the member's chats up to the figures above. Returns the member's uid.
QCoro::Task<QString> prepareCommunity(backend::local::LocalBackend& backend, QString phone,
                                      CommunitySize size = {});

}  // namespace bench
