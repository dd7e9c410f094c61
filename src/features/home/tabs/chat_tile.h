#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_user.h"

// The phone-book name of a number, or none (ContactBook::nameFor in the program).
using PhoneBookName = std::function<std::optional<QString>(const QString& phone)>;

// One row of the chats list: the chat and, for a direct chat, its peer once read.
struct ChatTile final {
    enum class Glyph { Bookmark, Groups, Person };

    FsChat chat;
    std::optional<FsUser> peer;

    // "HH:mm" under a whole day (and for a time ahead), the weekday under seven whole days,
    // else "MMM d".
    [[nodiscard]] static QString relative(base::DateTime time, base::DateTime now);

    [[nodiscard]] bool isGroup() const { return chat.type == FsChatType::Group; }
    [[nodiscard]] QString title(const PhoneBookName& nameFor) const;
    // The subtitle the conversation opens with: the member count of a group, else the peer's
    // presence.
    [[nodiscard]] QString openingSubtitle() const;
    [[nodiscard]] bool showsOnlineDot() const { return peer && peer->isOnlineNow(); }
    // The picture of the avatar; empty for none.
    [[nodiscard]] QString pictureUrl() const;
    [[nodiscard]] Glyph glyph() const;
    [[nodiscard]] QString subtitle() const { return chat.lastMessageBody.value_or(QString()); }
    [[nodiscard]] QString time(base::DateTime now) const;
};

// The peer of a direct chat while someone is signed in: the first member who is not me.
[[nodiscard]] std::optional<QString> peerIdOf(const FsChat& chat, const std::optional<QString>& me);

// A line of text with the first match of the search drawn apart; none when the search is
// empty or does not occur (compared in lower case).
struct HighlightRuns final {
    QString before;
    QString match;
    QString after;
    friend bool operator==(const HighlightRuns&, const HighlightRuns&) = default;
};
[[nodiscard]] std::optional<HighlightRuns> highlightRuns(const QString& text,
                                                         const QString& search);

// The delivered chat list with the self chats taken out: the last one met is the Saved
// Messages chat, the others keep their order.
struct ChatListSplit final {
    std::optional<FsChat> selfChat;
    QList<FsChat> others;
};
[[nodiscard]] ChatListSplit splitChats(const QList<FsChat>& chats);

[[nodiscard]] QString savedMessagesSubtitle(const std::optional<FsChat>& selfChat);

// One chat of the search, with what its peer adds to the searched texts.
struct FilteredEntry final {
    FsChat chat;
    std::optional<FsUser> peer;
    std::optional<QString> name;  // phone-book name, else phone, else display name
    std::optional<QString> username;
    std::optional<QString> phone;

    [[nodiscard]] static FilteredEntry of(FsChat chat, std::optional<FsUser> peer,
                                          const PhoneBookName& nameFor);
    // The lower-cased query occurs in the lower-cased title, name, username, phone or last
    // message.
    [[nodiscard]] bool matches(const QString& query) const;
};

// The matching entries, newest last message (else creation) first.
[[nodiscard]] QList<FilteredEntry> matchingEntries(QList<FilteredEntry> entries,
                                                   const QString& query);
[[nodiscard]] QString noChatsMatchText(const QString& query);
