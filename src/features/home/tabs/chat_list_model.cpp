/*
 * Holds the rows of the chats list and answers what the delegate asks about each of them. Rows are
 * replaced as a whole by setChats(), while peers, unread counts and mutes arrive separately and
 * are stored by user or chat id. The row readers join the two at the moment of the call, so
 * details may arrive before or after the chat they belong to. Each setter of such a detail returns
 * early when nothing changes and otherwise touches just the rows concerned.
 */
#include "features/home/tabs/chat_list_model.h"

namespace {

// The saved row needs a fixed key because it can exist without a self chat, and the key then stays
// the same once that chat appears.
const QString kSavedKey = QStringLiteral("\x01saved");

}  // namespace

// A row that is not saved must hold a chat, since its id is read here unchecked.
ChatListModel::ChatListModel(QObject* parent)
    : KeyedListModel<ChatListRow>(
          [](const ChatListRow& row) { return row.saved ? kSavedKey : row.chat->id; }, parent) {}

void ChatListModel::setChats(const std::optional<FsChat>& selfChat, const QList<FsChat>& others,
                             bool withSavedRow) {
    // The others are expected without the self chat, as splitChats() delivers them; one left in
    // would become an ordinary row.
    std::vector<ChatListRow> rows;
    rows.reserve(size_t(others.size()) + 1);
    if (withSavedRow) rows.push_back(ChatListRow{true, selfChat});
    for (const FsChat& chat : others) rows.push_back(ChatListRow{false, chat});
    setRows(std::move(rows));
}

ChatTile ChatListModel::tileAt(int row) const {
    const ChatListRow& r = rowAt(row);
    ChatTile tile;
    if (r.chat) tile.chat = *r.chat;
    // The peer stays empty until setPeer() has delivered it, and title() then falls back to the
    // chat's own title.
    if (const std::optional<QString> peer = peerIdAt(row)) {
        if (auto it = peers_.constFind(*peer); it != peers_.constEnd()) tile.peer = *it;
    }
    return tile;
}

std::optional<QString> ChatListModel::peerIdAt(int row) const {
    const ChatListRow& r = rowAt(row);
    if (r.saved || !r.chat) return std::nullopt;
    return peerIdOf(*r.chat, me_);
}

std::optional<int> ChatListModel::unreadAt(int row) const {
    const ChatListRow& r = rowAt(row);
    if (r.saved || !r.chat) return std::nullopt;
    if (auto it = unread_.constFind(r.chat->id); it != unread_.constEnd()) return *it;
    return std::nullopt;
}

void ChatListModel::setPeer(const QString& uid, const std::optional<FsUser>& user) {
    const bool had = peers_.contains(uid);
    if (user) {
        if (had && peers_.value(uid) == *user) return;
        peers_.insert(uid, *user);
    } else {
        if (!had) return;
        peers_.remove(uid);
    }
    // With nobody signed in peerIdOf() gives none, which equals no uid, so no row is touched
    // although the peer is stored.
    touchRows([this, &uid](const ChatListRow& r) {
        return !r.saved && r.chat && peerIdOf(*r.chat, me_) == uid;
    });
}

bool ChatListModel::mutedAt(int row) const {
    const ChatListRow& r = rowAt(row);
    return !r.saved && r.chat && muted_.contains(r.chat->id);
}

void ChatListModel::setMuted(const QString& chatId, bool muted) {
    if (muted_.contains(chatId) == muted) return;
    if (muted)
        muted_.insert(chatId);
    else
        muted_.remove(chatId);
    touchRows(
        [&chatId](const ChatListRow& r) { return !r.saved && r.chat && r.chat->id == chatId; });
}

// None and 0 are different states: none removes the entry, while 0 is stored as a known count.
// Going from none to 0 therefore still touches the row.
void ChatListModel::setUnread(const QString& chatId, std::optional<int> count) {
    const std::optional<int> before =
        unread_.contains(chatId) ? std::optional<int>(unread_.value(chatId)) : std::nullopt;
    if (before == count) return;
    if (count)
        unread_.insert(chatId, *count);
    else
        unread_.remove(chatId);
    touchRows(
        [&chatId](const ChatListRow& r) { return !r.saved && r.chat && r.chat->id == chatId; });
}
