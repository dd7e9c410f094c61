/*
 * Turns chats and users into the texts, picture addresses and glyphs that the list shows, and
 * provides the filter behind the search. These are plain functions of their arguments: the current
 * time, the signed-in user and the phone-book look-up are passed in, so nothing here keeps state.
 * A displayed row goes through ChatTile, while a searched chat goes through FilteredEntry, which
 * gathers the peer's texts before matchingEntries() filters and sorts.
 */
#include "features/home/tabs/chat_tile.h"

#include <algorithm>

#include "ui/date_format.h"

namespace {

// The cast comes first because 86400 * 1000000 = 86400000000 does not fit in 32 bits.
constexpr qint64 kDayUs = qint64(86400) * 1000000;

bool nonEmpty(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

}  // namespace

QString ChatTile::relative(base::DateTime time, base::DateTime now) {
    // These are spans of 24 hours, not calendar days: a message from 23:00 read at 08:00 the next
    // morning gives 0 and shows "23:00". After 47 hours the result is 1 and the weekday is shown;
    // from 7 on it is the date.
    const qint64 days = (now - time).count() / kDayUs;  // truncated towards zero
    if (days >= 7) return ui::DateFormat::format(time, u"MMM d");
    if (days < 1) return ui::DateFormat::format(time, u"HH:mm");
    return ui::DateFormat::format(time, u"EEE");
}

// A group has no peer and so uses its own title, as does a direct chat whose peer has not been
// read. With a peer the order is phone-book name, number, display name, username.
QString ChatTile::title(const PhoneBookName& nameFor) const {
    if (!peer) return nonEmpty(chat.title) ? *chat.title : QStringLiteral("Chat");
    // An empty std::function throws when called, so nameFor is tested first.
    if (nameFor && !peer->phoneE164.isEmpty()) {
        if (const std::optional<QString> saved = nameFor(peer->phoneE164)) return *saved;
    }
    if (!peer->phoneE164.isEmpty()) return peer->phoneE164;
    if (!peer->displayName.isEmpty()) return peer->displayName;
    return QStringLiteral("@") + peer->username;
}

QString ChatTile::openingSubtitle() const {
    if (isGroup()) return QString::number(chat.memberIds.size()) + QStringLiteral(" members");
    return showsOnlineDot() ? QStringLiteral("online") : QStringLiteral("last seen recently");
}

QString ChatTile::pictureUrl() const {
    switch (chat.type) {
        case FsChatType::Group:
            return chat.avatarUrl.value_or(QString());
        case FsChatType::Self:
            return {};
        default:
            // A direct chat takes its picture from the peer, so it has none until the peer is
            // known.
            return peer ? peer->avatarUrl.value_or(QString()) : QString();
    }
}

ChatTile::Glyph ChatTile::glyph() const {
    switch (chat.type) {
        case FsChatType::Self:
            return Glyph::Bookmark;
        case FsChatType::Group:
            return Glyph::Groups;
        default:
            return Glyph::Person;
    }
}

QString ChatTile::time(base::DateTime now) const {
    return chat.lastMessageAt ? relative(*chat.lastMessageAt, now) : QString();
}

std::optional<QString> peerIdOf(const FsChat& chat, const std::optional<QString>& me) {
    if (chat.type != FsChatType::Direct || !me) return std::nullopt;
    // A direct chat whose only member is me runs through the loop and yields none.
    for (const QString& id : chat.memberIds) {
        if (id != *me) return id;
    }
    return std::nullopt;
}

std::optional<HighlightRuns> highlightRuns(const QString& text, const QString& search) {
    if (search.isEmpty()) return std::nullopt;
    const qsizetype at = text.toLower().indexOf(search.toLower());
    if (at < 0) return std::nullopt;
    const qsizetype length = search.size();
    // The position comes from the lower-cased text, but the pieces are cut from the original to
    // keep its capitals: "wor" in "Hello World" is found at 6 and gives "Hello ", "Wor" and "ld".
    return HighlightRuns{text.left(at), text.mid(at, length), text.mid(at + length)};
}

ChatListSplit splitChats(const QList<FsChat>& chats) {
    ChatListSplit split;
    for (const FsChat& chat : chats) {
        if (chat.type == FsChatType::Self)
            split.selfChat = chat;
        else
            split.others.append(chat);
    }
    return split;
}

QString savedMessagesSubtitle(const std::optional<FsChat>& selfChat) {
    // Trimming is only for the test: a body of blanks shows the hint, while other text is returned
    // with its spaces.
    if (selfChat && selfChat->lastMessageBody && !selfChat->lastMessageBody->trimmed().isEmpty())
        return *selfChat->lastMessageBody;
    return QStringLiteral("Send messages, photos and files to yourself");
}

FilteredEntry FilteredEntry::of(FsChat chat, std::optional<FsUser> peer,
                                const PhoneBookName& nameFor) {
    FilteredEntry entry;
    entry.chat = std::move(chat);
    if (peer) {
        std::optional<QString> saved;
        // The number is looked up only when there is one, so a peer without a phone is found by
        // display name or username.
        if (nameFor && !peer->phoneE164.isEmpty()) saved = nameFor(peer->phoneE164);
        entry.name = saved                        ? *saved
                     : !peer->phoneE164.isEmpty() ? peer->phoneE164
                                                  : peer->displayName;
        entry.username = peer->username;
        entry.phone = peer->phoneE164;
    }
    // Moved last, because the fields above are read from the peer.
    entry.peer = std::move(peer);
    return entry;
}

bool FilteredEntry::matches(const QString& query) const {
    const QString q = query.toLower();
    const auto has = [&q](const std::optional<QString>& s) {
        // A missing text counts as empty and so cannot contain a query that has characters. An
        // empty query matches every entry.
        return s.value_or(QString()).toLower().contains(q);
    };
    return has(chat.title) || has(name) || has(username) || has(phone) || has(chat.lastMessageBody);
}

QList<FilteredEntry> matchingEntries(QList<FilteredEntry> entries, const QString& query) {
    QList<FilteredEntry> kept;
    for (FilteredEntry& e : entries) {
        if (e.matches(query)) kept.append(std::move(e));
    }
    const auto timeOf = [](const FilteredEntry& e) {
        // A chat without messages is ranked by its creation, so one created today stands above one
        // last written in yesterday.
        return e.chat.lastMessageAt.value_or(e.chat.createdAt);
    };
    // The stable sort keeps chats with equal times in the order they were given.
    std::stable_sort(kept.begin(), kept.end(),
                     [&timeOf](const FilteredEntry& a, const FilteredEntry& b) {
                         return timeOf(a) > timeOf(b);
                     });
    return kept;
}

QString noChatsMatchText(const QString& query) {
    // Shows the query in lower case, the form matches() compares: "Ann" appears as "ann".
    return QStringLiteral("No chats match \"") + query.toLower() + u'"';
}
