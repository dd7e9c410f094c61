#pragma once

#include <QString>
#include <optional>

#include "core/firestore/fs_message.h"
#include "features/chat/bubble_rules.h"

// One row of the message list as the conversation's state hands it to the view: the
// message and everything its bubble shows beside it. Rows are matched by message id across
// snapshots; a row equal to the one before keeps its laid-out bubble.
struct MessageRow final {
    FsMessage message;
    bool mine = false;
    std::optional<QString> senderLabel;  // group messages of others ("…" while unknown)
    TickState tick = TickState::Sent;    // mine only
    bool starred = false;                // starred by me
    bool selected = false;
    QString highlight;  // lower-cased search text; empty outside a search
    bool swipeEnabled = false;

    [[nodiscard]] const QString& id() const { return message.id; }

    friend bool operator==(const MessageRow&, const MessageRow&) = default;
};
