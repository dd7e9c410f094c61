#pragma once

// What one message may hold.
struct MessageLimits final {
    // The most characters (UTF-16 units) of a text message; ChatsRepo::sendText refuses a
    // longer one with an ArgumentError.
    static constexpr int kMaxTextLength = 10000;
};
