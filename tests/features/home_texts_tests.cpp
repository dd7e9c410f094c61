// The home tabs' pure rules: relative times (each tab its own), titles and names, search
// matching, call classification, story grouping, the meetings split and menus, document sizes
// and labels, and the drawer's profile texts.

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "features/home/detail_placeholder.h"
#include "features/home/home_texts.h"
#include "features/home/tabs/call_row_delegate.h"
#include "features/home/tabs/call_texts.h"
#include "features/home/tabs/chat_actions.h"
#include "features/home/tabs/chat_tile.h"
#include "features/home/tabs/docs_texts.h"
#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/meeting_tile.h"
#include "features/home/tabs/status_texts.h"
#include "features/home_support.h"
#include "ui/style.h"

using home_testing::local;

namespace {

// Microseconds in a second, the unit base::Micros takes.
constexpr qint64 kSecond = 1000000;

// A negative count gives a time ahead: ago(now, -3600) is an hour from now.
base::DateTime ago(base::DateTime now, qint64 seconds) {
    return now - base::Micros(seconds * kSecond);
}

// An empty string stands for a field the member has not filled in, which is how the tests step
// through the fallbacks for a name.
FsUser user(const QString& uid, const QString& phone, const QString& name,
            const QString& username) {
    FsUser u;
    u.uid = uid;
    u.phoneE164 = phone;
    u.displayName = name;
    u.username = username;
    return u;
}

// A phone book with one entry. Both strings are captured by copy, so the function outlives its
// arguments. Where a test passes {} instead, there is no phone book to ask.
PhoneBookName book(const QString& phone, const QString& name) {
    return [phone, name](const QString& p) -> std::optional<QString> {
        if (p == phone) return name;
        return std::nullopt;
    };
}

// --- chats tab

TEST(ChatsTabRules, RelativeTimeCountsWholeDays) {
    // The steps go by full 24-hour spans, not by calendar days: 11:00 yesterday is 23 hours back
    // and still shows the clock, 10:00 yesterday is exactly one day and shows "Mon". The weekday
    // lasts until just under seven days, so December 8 at 11:00 reads "Tue" although today is a
    // Tuesday too; an hour earlier it is the date.
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    const struct {
        base::DateTime time;
        const char* text;
    } cases[] = {
        {local(2026, 12, 15, 9, 30), "09:30"},
        {local(2026, 12, 14, 11, 0), "11:00"},  // 23 hours back, on the previous day
        {local(2026, 12, 15, 18, 5), "18:05"},  // ahead of now
        {local(2026, 12, 14, 10, 0), "Mon"},    // one whole day
        {local(2026, 12, 8, 11, 0), "Tue"},     // 6 days 23 hours
        {local(2026, 12, 8, 10, 0), "Dec 8"},   // exactly 7 days
        {local(2026, 10, 2, 8, 0), "Oct 2"},
    };
    for (const auto& c : cases) {
        // Names the failing row of the table, since the expectation below has the same line for
        // each of them.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ChatTile::relative(c.time, now), QString::fromUtf8(c.text));
    }
}

// Takes the fallbacks away one by one. Without a peer the stored title counts, then "Chat"; with a
// peer it is the phone book's name, the number, the display name and last the username with an
// "@".
TEST(ChatsTabRules, RowTitlePrefersThePhoneBookThenTheNumber) {
    ChatTile tile;
    tile.chat.type = FsChatType::Direct;
    tile.chat.title = QStringLiteral("Stored title");
    EXPECT_EQ(tile.title({}), QStringLiteral("Stored title"));  // peer not read yet
    tile.chat.title.reset();
    EXPECT_EQ(tile.title({}), QStringLiteral("Chat"));

    tile.peer = user("p", "+15550001111", "Dr Ann Lee", "ann");
    EXPECT_EQ(tile.title(book("+15550001111", "Ann (cardio)")), QStringLiteral("Ann (cardio)"));
    // The phone book knows another number only, so it gives nothing and the peer's own number is
    // shown before the display name.
    EXPECT_EQ(tile.title(book("+1999", "Other")), QStringLiteral("+15550001111"));
    tile.peer = user("p", "", "Dr Ann Lee", "ann");
    EXPECT_EQ(tile.title({}), QStringLiteral("Dr Ann Lee"));
    tile.peer = user("p", "", "", "ann");
    EXPECT_EQ(tile.title({}), QStringLiteral("@ann"));

    // A group has no peer to take a name from, so without a title it falls to "Chat". Its subtitle
    // counts the member ids.
    ChatTile group;
    group.chat.type = FsChatType::Group;
    group.chat.memberIds = {"a", "b", "c"};
    EXPECT_EQ(group.title({}), QStringLiteral("Chat"));
    EXPECT_EQ(group.openingSubtitle(), QStringLiteral("3 members"));
    ChatTile broadcast;
    broadcast.chat.type = FsChatType::Broadcast;
    EXPECT_EQ(broadcast.openingSubtitle(), QStringLiteral("last seen recently"));
}

TEST(ChatsTabRules, ThePeerIsTheFirstOtherMemberOfADirectChat) {
    FsChat chat;
    chat.type = FsChatType::Direct;
    // My own id appears twice, to show that each occurrence is skipped and not just the first
    // entry. The answer is then "bob", the first of the two others.
    chat.memberIds = {"me", "me", "bob", "carol"};
    EXPECT_EQ(peerIdOf(chat, QStringLiteral("me")), QStringLiteral("bob"));
    // Signed out there is no "other" member to speak of, so there is no peer. The same holds for a
    // chat with only me in it, and for a group even when it has just one other member.
    EXPECT_EQ(peerIdOf(chat, std::nullopt), std::nullopt);
    chat.memberIds = {"me"};
    EXPECT_EQ(peerIdOf(chat, QStringLiteral("me")), std::nullopt);
    chat.type = FsChatType::Group;
    chat.memberIds = {"me", "bob"};
    EXPECT_EQ(peerIdOf(chat, QStringLiteral("me")), std::nullopt);
}

// Two self chats are put among the others on purpose: the later one in the list wins, the earlier
// one is dropped, and neither stays in `others`, which keeps its order.
TEST(ChatsTabRules, SelfChatsLeaveTheListAndTheLastOneIsSavedMessages) {
    FsChat a, self1, b, self2;
    a.id = "a";
    b.id = "b";
    self1.id = "s1";
    self1.type = FsChatType::Self;
    self2.id = "s2";
    self2.type = FsChatType::Self;
    const ChatListSplit split = splitChats({a, self1, b, self2});
    ASSERT_TRUE(split.selfChat.has_value());
    EXPECT_EQ(split.selfChat->id, QStringLiteral("s2"));
    ASSERT_EQ(split.others.size(), 2);
    EXPECT_EQ(split.others[0].id, QStringLiteral("a"));
    EXPECT_EQ(split.others[1].id, QStringLiteral("b"));

    EXPECT_EQ(savedMessagesSubtitle(std::nullopt),
              QStringLiteral("Send messages, photos and files to yourself"));
    // A body of nothing but spaces counts as no message, so the invitation text stays.
    self2.lastMessageBody = QStringLiteral("   ");
    EXPECT_EQ(savedMessagesSubtitle(self2),
              QStringLiteral("Send messages, photos and files to yourself"));
    self2.lastMessageBody = QStringLiteral("scan notes");
    EXPECT_EQ(savedMessagesSubtitle(self2), QStringLiteral("scan notes"));
}

TEST(ChatsTabRules, TheFirstMatchIsDrawnApartIgnoringCase) {
    // The middle run is cut from the text and not from the query, so "ann" draws "Ann" as it is
    // written. The three runs joined give the text back.
    EXPECT_EQ(
        highlightRuns(QStringLiteral("Dr Ann Lee"), QStringLiteral("ann")),
        (HighlightRuns{QStringLiteral("Dr "), QStringLiteral("Ann"), QStringLiteral(" Lee")}));
    // A match at the very start leaves the first run empty, and the second "ANN" stays in the
    // tail, as only one match is set apart.
    EXPECT_EQ(highlightRuns(QStringLiteral("ann and ANN"), QStringLiteral("AnN")),
              (HighlightRuns{QString(), QStringLiteral("ann"), QStringLiteral(" and ANN")}));
    EXPECT_FALSE(highlightRuns(QStringLiteral("Bob"), QStringLiteral("ann")).has_value());
    // An empty query highlights nothing, although it could be found in any text.
    EXPECT_FALSE(highlightRuns(QStringLiteral("Bob"), QString()).has_value());
}

TEST(ChatsTabRules, SearchMatchesEveryTextOfTheEntryAndSortsNewestFirst) {
    // Three chats for the two halves of the test: `newer` has a peer and a message and is searched
    // by each of its texts; `older` and `created` share a word in their titles and test the filter
    // and the order.
    FsChat older;
    older.id = "older";
    older.title = QStringLiteral("Radiology");
    older.lastMessageAt = local(2026, 12, 1, 9, 0);
    FsChat newer;
    newer.id = "newer";
    newer.type = FsChatType::Direct;
    newer.lastMessageBody = QStringLiteral("see the CT");
    newer.lastMessageAt = local(2026, 12, 10, 9, 0);
    FsChat created;
    created.id = "created";
    created.createdAt = local(2026, 12, 5, 9, 0);  // no message yet: its creation counts
    created.title = QStringLiteral("radiology journal");

    // The name is worked out when the entry is built. The phone book knows the peer's number, so
    // "Ann" is preferred to the number and to the display name.
    const FilteredEntry withPeer = FilteredEntry::of(
        newer, user("p", "+15550009876", "Dr Ann Lee", "annlee"), book("+15550009876", "Ann"));
    EXPECT_EQ(withPeer.name, QStringLiteral("Ann"));
    // The hits come from different texts of one entry: "annlee" from the username, "9876" from
    // inside the number, "the ct" from the last message, written "see the CT". The single space
    // matches because it is not trimmed away. These queries are in lower case; other spelling is
    // tested through matchingEntries.
    const struct {
        const char* query;
        bool matches;
    } cases[] = {{"ann", true},    {"annlee", true}, {"9876", true}, {"the ct", true},
                 {"radio", false}, {" ", true},  // spaces are searched as they are
                 {"xyz", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(withPeer.matches(QString::fromUtf8(c.query)), c.matches);
    }
    // With no number and no phone book the name falls through to the display name.
    const FilteredEntry noPhone =
        FilteredEntry::of(newer, user("p", "", "Dr Ann Lee", "annlee"), {});
    EXPECT_EQ(noPhone.name, QStringLiteral("Dr Ann Lee"));

    // "RADIO" is found in both titles whatever their case, and `withPeer` is dropped although it
    // is the newest. The chat created on December 5 comes before the one last written to on
    // December 1, the reverse of the order passed in.
    const QList<FilteredEntry> kept =
        matchingEntries({FilteredEntry::of(older, std::nullopt, {}),
                         FilteredEntry::of(created, std::nullopt, {}), withPeer},
                        QStringLiteral("RADIO"));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].chat.id, QStringLiteral("created"));
    EXPECT_EQ(kept[1].chat.id, QStringLiteral("older"));
    // The query is shown in lower case, the form it is searched in.
    EXPECT_EQ(noChatsMatchText(QStringLiteral("ZED")), QStringLiteral("No chats match \"zed\""));
}

TEST(ChatsTabRules, TheActionSheetOffersWhatTheChatAllows) {
    // Collects the titles in the order of the sheet, so the comparisons below cover the order as
    // well as the choice.
    const auto titles = [](bool group, bool peer) {
        QStringList out;
        for (const ChatActionEntry& e : ChatActions::entries(group, peer)) out.append(e.title);
        return out;
    };
    // A group can be left but not deleted. Deleting is for the other chats, and blocking needs a
    // known peer as well, so a direct chat whose peer is missing has one entry fewer.
    EXPECT_EQ(titles(true, false),
              (QStringList{"Mute notifications", "Clear chat", "Leave group"}));
    EXPECT_EQ(titles(false, true),
              (QStringList{"Mute notifications", "Clear chat", "Delete chat", "Block contact"}));
    EXPECT_EQ(titles(false, false),
              (QStringList{"Mute notifications", "Clear chat", "Delete chat"}));
    EXPECT_EQ(ChatActions::sheetSubtitle(true, 4), QStringLiteral("4 members"));
    // The count matters for groups only; the 2 passed here does not show in the text.
    EXPECT_EQ(ChatActions::sheetSubtitle(false, 2), QStringLiteral("Direct chat"));

    // Muting has no confirmation, so the caller must test the result before using it. The other
    // actions asked for here do have one.
    EXPECT_FALSE(ChatActions::confirmation(ChatAction::Mute, "Ann").has_value());
    const ChatConfirmation leave = *ChatActions::confirmation(ChatAction::Leave, "Journal club");
    EXPECT_EQ(leave.title, QStringLiteral("Leave Journal club?"));
    EXPECT_EQ(leave.confirmLabel, QStringLiteral("Leave"));
    EXPECT_EQ(ChatActions::confirmation(ChatAction::Clear, "Ann")->text,
              QStringLiteral(
                  "All messages in Ann will be deleted from this chat. This cannot be undone."));
    EXPECT_EQ(ChatActions::confirmation(ChatAction::Block, "Ann")->title,
              QStringLiteral("Block Ann?"));
    EXPECT_EQ(ChatActions::doneText(ChatAction::Block), QStringLiteral("Contact blocked."));
}

// --- calls tab

FsCall call(const QString& caller, const QString& callee, CallStatus status,
            CallType type = CallType::Audio) {
    FsCall c;
    c.callId = "c";
    c.callerId = caller;
    c.calleeId = callee;
    // An empty callee means a call without invitees, not one invitee with an empty id. Tests of
    // group calls pass "" and fill in the list themselves.
    c.inviteeIds = callee.isEmpty() ? QStringList{} : QStringList{callee};
    // Worked out once, here. A test that changes inviteeIds afterwards leaves memberIds as it was,
    // so it must set both where the members matter.
    c.memberIds = QStringList{caller} + c.inviteeIds;
    c.status = status;
    c.type = type;
    return c;
}

TEST(CallsTabRules, RelativeTimeHasItsOwnSteps) {
    // Calls step differently from chats: minutes are counted up to the hour and cut, not rounded,
    // so 59 min 59 s is "59m ago". From there it is the clock, then the weekday, and the date from
    // exactly seven days on. A start 300 s ahead of now reads "now", where a chat would show the
    // clock time.
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{30, "now"},
                 {-300, "now"},
                 {5 * 60, "5m ago"},
                 {59 * 60 + 59, "59m ago"},
                 {3 * 3600, "07:00"},
                 {3 * 86400, "Sat"},
                 {6 * 86400 + 3600, "Wed"},
                 {7 * 86400, "Dec 8"},
                 {10 * 86400, "Dec 5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CallTexts::relative(ago(now, c.secondsAgo), now), QString::fromUtf8(c.text));
    }
}

// Reads the same few calls from several sides. Direction, peer and subtitle all depend on who is
// asking, so most of the checks come in pairs with a different member.
TEST(CallsTabRules, ClassificationDirectionAndPeer) {
    const std::optional<QString> me = QStringLiteral("me");
    const FsCall rejectedByMe = call("bob", "me", CallStatus::Rejected, CallType::Video);
    EXPECT_FALSE(rejectedByMe.isGroup());
    EXPECT_EQ(CallTexts::peerUid(rejectedByMe, me), QStringLiteral("bob"));
    EXPECT_EQ(CallTexts::direction(rejectedByMe, me), CallTexts::Direction::Declined);
    // The calls have no time of their own here, so `now` is set from the start: 45 s later is
    // under a minute and reads "now".
    const base::DateTime now = rejectedByMe.startedAt + base::Micros(45 * kSecond);
    EXPECT_EQ(CallTexts::directSubtitle(rejectedByMe, me, now),
              QStringLiteral("Declined video · now"));
    // The same call seen by its caller.
    EXPECT_EQ(CallTexts::direction(rejectedByMe, QStringLiteral("bob")),
              CallTexts::Direction::Outgoing);
    // The caller's line has the outcome as a part of its own. The callee's line does not repeat
    // it, as the direction word already says "Declined".
    EXPECT_EQ(CallTexts::directSubtitle(rejectedByMe, QStringLiteral("bob"), now),
              QStringLiteral("Outgoing video · Declined · now"));
    EXPECT_EQ(CallTexts::peerUid(rejectedByMe, QStringLiteral("bob")), QStringLiteral("me"));
    // It ended, but no connection was recorded, so no length is shown.
    EXPECT_EQ(CallTexts::directSubtitle(call("bob", "me", CallStatus::Ended), me, now),
              QStringLiteral("Incoming · now"));
    EXPECT_EQ(CallTexts::direction(call("bob", "me", CallStatus::Missed), me),
              CallTexts::Direction::Missed);
    // Added to a call that went on: my own ring timed out.
    FsCall rungInto = call("bob", "", CallStatus::Ended);
    rungInto.inviteeIds = {"carol", "me"};
    // My own state decides over that of the whole call: it is Ended and the others have "left",
    // yet mine is "missed".
    rungInto.participants = {{"bob", "left"}, {"carol", "left"}, {"me", "missed"}};
    EXPECT_EQ(CallTexts::direction(rungInto, me), CallTexts::Direction::Missed);

    FsCall toInvitee = call("me", "", CallStatus::Ended);
    toInvitee.inviteeIds = {"carol"};
    // With an empty callee the peer is taken from the invitees.
    EXPECT_EQ(CallTexts::peerUid(toInvitee, me), QStringLiteral("carol"));
    toInvitee.inviteeIds.clear();
    // With nobody on the other side the peer is an empty string and not a null value, and there is
    // no one to call back.
    EXPECT_EQ(CallTexts::peerUid(toInvitee, me), QString());
    EXPECT_FALSE(CallTexts::canCallBack(toInvitee, me));
    EXPECT_FALSE(CallTexts::canCallBack(rejectedByMe, std::nullopt));

    FsCall twoInvitees = call("me", "", CallStatus::Ended);
    // Two invitees make it a group call, with no chat attached yet. The members are set too, as
    // the helper has put in the caller alone.
    twoInvitees.inviteeIds = {"bob", "carol"};
    twoInvitees.memberIds = {"me", "bob", "carol"};
    EXPECT_TRUE(twoInvitees.isGroup());
    EXPECT_EQ(CallTexts::groupSubtitle(twoInvitees, me, now),
              QStringLiteral("Started group call · now"));
    EXPECT_EQ(CallTexts::groupSubtitle(twoInvitees, QStringLiteral("bob"), now),
              QStringLiteral("Group call · now"));
    // The people to ring are the others, without me.
    EXPECT_EQ(CallTexts::groupRingTargets(twoInvitees, me), (QStringList{"bob", "carol"}));
    EXPECT_FALSE(CallTexts::canCallBack(twoInvitees, me));  // no chat to ring
    // The chat is what was missing: with the same members the call can now be rung again.
    twoInvitees.chatId = QStringLiteral("g1");
    twoInvitees.type = CallType::Video;
    EXPECT_TRUE(CallTexts::canCallBack(twoInvitees, me));
    EXPECT_EQ(CallTexts::groupSubtitle(twoInvitees, QStringLiteral("bob"), now),
              QStringLiteral("Group video call · now"));
    // The sheet's line names neither the kind nor the time, so a group video call is just a "Group
    // call".
    EXPECT_EQ(CallTexts::sheetSubtitle(twoInvitees), QStringLiteral("Group call"));
    EXPECT_EQ(CallTexts::sheetSubtitle(rejectedByMe), QStringLiteral("Direct call"));
}

// Each side of one call, as the call document ends up: who turned it down, who never took
// it, and how long an answered one lasted.
TEST(CallsTabRules, EachSideReadsHowTheCallWent) {
    const QString bob = QStringLiteral("bob");
    const std::optional<QString> me = QStringLiteral("me");
    struct Case {
        const char* name;
        CallStatus status;
        QString bobState, myState;
        // Empty means it did not happen: a call that was not picked up has no answer time, one
        // still going on has no end time.
        std::optional<qint64> answeredAfter, endedAfter;  // seconds after the start
        CallType type;
        const char* mine;
        const char* callers;
        CallTexts::Direction direction;
    };
    using D = CallTexts::Direction;
    // Several endings must read alike: a ring that timed out, with my state "invited" or "missed",
    // and a caller who hung up first are all "Missed" for me and "No answer" for Bob. While it
    // still rings, nothing has been missed yet, so that call is plainly incoming.
    const Case cases[] = {
        {"declined",
         CallStatus::Rejected,
         "joined",
         "declined",
         {},
         3,
         CallType::Audio,
         "Declined · now",
         "Outgoing · Declined · now",
         D::Declined},
        {"declined video",
         CallStatus::Rejected,
         "joined",
         "declined",
         {},
         3,
         CallType::Video,
         "Declined video · now",
         "Outgoing video · Declined · now",
         D::Declined},
        {"rang out",
         CallStatus::Missed,
         "joined",
         "invited",
         {},
         {},
         CallType::Audio,
         "Missed · now",
         "Outgoing · No answer · now",
         D::Missed},
        {"rang out, each ring marked by the backend",
         CallStatus::Missed,
         "joined",
         "missed",
         {},
         {},
         CallType::Audio,
         "Missed · now",
         "Outgoing · No answer · now",
         D::Missed},
        {"the caller gave up",
         CallStatus::Ended,
         "left",
         "invited",
         {},
         8,
         CallType::Audio,
         "Missed · now",
         "Outgoing · No answer · now",
         D::Missed},
        {"answered", CallStatus::Ended, "left", "left", 5, 5 + 245, CallType::Audio,
         "Incoming · 4 min 5 sec · now", "Outgoing · 4 min 5 sec · now", D::Incoming},
        {"answered by video", CallStatus::Ended, "left", "left", 2, 2 + 3720, CallType::Video,
         "Incoming video · 1 hr 2 min · now", "Outgoing video · 1 hr 2 min · now", D::Incoming},
        {"on the call now",
         CallStatus::Answered,
         "joined",
         "joined",
         5,
         {},
         CallType::Audio,
         "Incoming · now",
         "Outgoing · now",
         D::Incoming},
        {"still ringing",
         CallStatus::Ringing,
         "joined",
         "invited",
         {},
         {},
         CallType::Audio,
         "Incoming · now",
         "Outgoing · now",
         D::Incoming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FsCall f = call(bob, "me", c.status, c.type);
        // Both states are set, because the status of the whole call does not tell who turned it
        // down or who was there.
        f.participants = {{bob, c.bobState}, {QStringLiteral("me"), c.myState}};
        // Media flowed from the answer on.
        if (c.answeredAfter) f.answeredAt = f.startedAt + base::Micros(*c.answeredAfter * kSecond);
        // With the connection at the moment of the answer, the length is the end less the answer:
        // 250 - 5 = 245 s gives "4 min 5 sec", and 3722 - 2 = 3720 s gives "1 hr 2 min". A call
        // without an answer stays without a connection.
        f.connectedAt = f.answeredAt;
        if (c.endedAfter) f.endedAt = f.startedAt + base::Micros(*c.endedAfter * kSecond);
        // Half a minute after the start, even where the call ends later than that. The last part
        // of the line goes by the start, so it is "now" throughout the table.
        const base::DateTime now = f.startedAt + base::Micros(30 * kSecond);
        EXPECT_EQ(CallTexts::directSubtitle(f, me, now), QString::fromUtf8(c.mine));
        EXPECT_EQ(CallTexts::directSubtitle(f, bob, now), QString::fromUtf8(c.callers));
        EXPECT_EQ(CallTexts::direction(f, me), c.direction);
        // However the call ended, it stays outgoing for the one who placed it.
        EXPECT_EQ(CallTexts::direction(f, bob), CallTexts::Direction::Outgoing);
    }

    // Answered, but the rooms never started: no media, so no length on either side; once
    // media flows the length counts from then, not from the answer.
    FsCall silent = call(bob, "me", CallStatus::Ended, CallType::Video);
    silent.participants = {{bob, QStringLiteral("left")},
                           {QStringLiteral("me"), QStringLiteral("left")}};
    silent.answeredAt = silent.startedAt + base::Micros(2 * kSecond);
    // It was answered after 2 s and ended after 53 s. Counting from the answer would show 51 sec,
    // so this catches a length taken from the wrong time.
    silent.endedAt = silent.startedAt + base::Micros(53 * kSecond);
    const base::DateTime later = silent.startedAt + base::Micros(30 * kSecond);
    EXPECT_EQ(CallTexts::directSubtitle(silent, me, later), QStringLiteral("Incoming video · now"));
    EXPECT_EQ(CallTexts::directSubtitle(silent, bob, later),
              QStringLiteral("Outgoing video · now"));
    // Connected after 8 s and ended after 53 s gives 45 sec.
    silent.connectedAt = silent.startedAt + base::Micros(8 * kSecond);
    EXPECT_EQ(CallTexts::directSubtitle(silent, me, later),
              QStringLiteral("Incoming video · 45 sec · now"));

    // In a group call only my own answer counts: I declined, the others talked.
    FsCall group = call(bob, "", CallStatus::Live);
    group.inviteeIds = {"me", "carol"};
    group.participants = {{bob, "joined"}, {"me", "declined"}, {"carol", "joined"}};
    EXPECT_EQ(CallTexts::groupSubtitle(group, me, group.startedAt),
              QStringLiteral("Declined group call · now"));
    EXPECT_EQ(CallTexts::groupSubtitle(group, QStringLiteral("carol"), group.startedAt),
              QStringLiteral("Group call · now"));

    // Parts that are zero are left out, so 60 s is "1 min", except that zero itself still reads "0
    // sec". From an hour on the seconds are dropped and not rounded: 3750 s is 1 hr 2 min 30 s and
    // shows "1 hr 2 min".
    const struct {
        qint64 seconds;
        const char* text;
    } lengths[] = {{0, "0 sec"},         {35, "35 sec"}, {60, "1 min"},
                   {245, "4 min 5 sec"}, {3600, "1 hr"}, {3750, "1 hr 2 min"}};
    for (const auto& l : lengths)
        EXPECT_EQ(CallTexts::duration(base::Micros(l.seconds * kSecond)),
                  QString::fromUtf8(l.text));
}

TEST(CallsTabRules, NamesAndGroupTitles) {
    // An ellipsis stands for a peer whose document has not been read yet, so the row does not show
    // a wrong name for a moment.
    EXPECT_EQ(CallTexts::peerName(std::nullopt, {}), QStringLiteral("…"));
    const FsUser ann = user("a", "+15550001111", "Dr Ann Lee", "ann");
    EXPECT_EQ(CallTexts::peerName(ann, book("+15550001111", "Ann")), QStringLiteral("Ann"));
    // A phone book without this number changes nothing; the number itself comes next, ahead of the
    // display name.
    EXPECT_EQ(CallTexts::peerName(ann, book("+1", "x")), QStringLiteral("+15550001111"));
    EXPECT_EQ(CallTexts::peerName(user("a", "", "Dr Ann Lee", "ann"), {}),
              QStringLiteral("Dr Ann Lee"));
    EXPECT_EQ(CallTexts::peerName(user("a", "", "", "ann"), {}), QStringLiteral("@ann"));

    EXPECT_EQ(CallTexts::groupTitle(std::nullopt), QStringLiteral("Group call"));
    FsChat chat;
    // A title that is set but empty must count like a missing one, or the row would have no text.
    chat.title = QString();
    EXPECT_EQ(CallTexts::groupTitle(chat), QStringLiteral("Group call"));
    chat.title = QStringLiteral("Journal club");
    EXPECT_EQ(CallTexts::groupTitle(chat), QStringLiteral("Journal club"));
}

// --- status tab

FsStatus story(const QString& id, const QString& author, base::DateTime created,
               QStringList viewers = {}) {
    // Without viewers the story is one nobody has seen.
    FsStatus s;
    s.id = id;
    s.authorId = author;
    s.createdAt = created;
    s.viewedBy = viewers;
    return s;
}

TEST(StatusTabRules, StoriesGroupByAuthorNewestAuthorFirst) {
    const base::DateTime t0 = local(2026, 12, 15, 8, 0);
    // Minutes after eight o'clock, so that the order of the stories can be read off the numbers.
    const auto at = [t0](int minutes) { return t0 + base::Micros(qint64(minutes) * 60 * kSecond); };
    // The stories arrive mixed. Authors are ordered by their newest story, so Bob with 30 comes
    // before Carol with 20, although his oldest, at 10, is older than hers. Within an author the
    // order is the other way round: 10, 25, 30.
    const StatusTexts::Groups groups = StatusTexts::group(
        {story("b2", "bob", at(30)), story("m1", "me", at(5)), story("b1", "bob", at(10)),
         story("c1", "carol", at(20)), story("b3", "bob", at(25))},
        QStringLiteral("me"));
    ASSERT_EQ(groups.mine.size(), 1);
    ASSERT_EQ(groups.others.size(), 2);
    EXPECT_EQ(groups.others[0].authorId, QStringLiteral("bob"));
    QStringList bobOrder;
    for (const FsStatus& s : groups.others[0].stories) bobOrder.append(s.id);
    EXPECT_EQ(bobOrder, (QStringList{"b1", "b3", "b2"}));  // the viewer starts at the oldest
    EXPECT_EQ(groups.others[1].authorId, QStringLiteral("carol"));

    // Signed out: nobody's stories are mine.
    EXPECT_EQ(StatusTexts::group({story("m1", "me", at(5))}, std::nullopt).others.size(), 1);
}

TEST(StatusTabRules, TheRingGreysOnlyWhenIHaveSeenEveryStory) {
    const base::DateTime t0 = local(2026, 12, 15, 8, 0);
    QList<FsStatus> stories{story("1", "bob", t0, {"me"}), story("2", "bob", t0, {"carol", "me"})};
    EXPECT_TRUE(StatusTexts::allViewedByMe(stories, QStringLiteral("me")));
    // Signed out there is no viewer to look for, so the stories count as unseen.
    EXPECT_FALSE(StatusTexts::allViewedByMe(stories, std::nullopt));
    // One unseen story among three is enough to turn the answer.
    stories.append(story("3", "bob", t0));
    EXPECT_FALSE(StatusTexts::allViewedByMe(stories, QStringLiteral("me")));
}

TEST(StatusTabRules, RelativeTimeAndTexts) {
    // Stories have steps of their own: "just now" under a minute, then whole minutes, so 90 s is
    // "1 min ago", then whole hours. Thirty hours back is already a date, without the weekday that
    // chats and calls would show.
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    EXPECT_EQ(StatusTexts::relative(ago(now, 20), now), QStringLiteral("just now"));
    EXPECT_EQ(StatusTexts::relative(ago(now, 90), now), QStringLiteral("1 min ago"));
    EXPECT_EQ(StatusTexts::relative(ago(now, 5 * 3600), now), QStringLiteral("5h ago"));
    EXPECT_EQ(StatusTexts::relative(ago(now, 30 * 3600), now), QStringLiteral("Dec 14"));
    EXPECT_EQ(StatusTexts::myStatusSubtitle(0), QStringLiteral("Tap to add status update"));
    EXPECT_EQ(StatusTexts::myStatusSubtitle(1), QStringLiteral("1 update · tap to add more"));
    EXPECT_EQ(StatusTexts::myStatusSubtitle(3), QStringLiteral("3 updates · tap to add more"));
    // An author is named by the display name or, failing that, the username. The number is passed
    // over even when there is one, unlike in the call rows.
    EXPECT_EQ(StatusTexts::authorTitle(std::nullopt), QStringLiteral("…"));
    EXPECT_EQ(StatusTexts::authorTitle(user("b", "+1", "", "bob")), QStringLiteral("@bob"));
    EXPECT_EQ(StatusTexts::authorTitle(user("b", "+1", "Bob Lee", "bob")),
              QStringLiteral("Bob Lee"));
}

// --- meetings tab

FsMeeting meeting(const QString& id, std::optional<base::DateTime> start,
                  FsMeetingStatus status = FsMeetingStatus::Scheduled) {
    // The host is "host" and the creation a fixed day before the `now` these tests use. Passing no
    // start makes an instant meeting, which then has only its creation time to be placed by.
    FsMeeting m;
    m.id = id;
    m.title = "Meeting " + id;
    m.hostId = "host";
    m.startsAt = start;
    m.status = status;
    m.createdAt = local(2026, 12, 10, 9, 0);
    return m;
}

TEST(MeetingsTabRules, UpcomingLastsAnHourPastTheStart) {
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    // Started ten minutes ago and ended one minute ago, with its status still Scheduled. This is
    // the one case that separates the two rules: isUpcoming respects the end time, isUpcomingHere
    // does not look at it.
    FsMeeting withEnd = meeting("e", ago(now, 10 * 60));
    withEnd.endedAt = ago(now, 60);
    // Each meeting has two expected answers, as the tab's lists and the tile's menu follow rules
    // that differ.
    const struct {
        FsMeeting m;
        bool upcoming;
        bool upcomingHere;
    } cases[] = {
        {meeting("instant", std::nullopt), true, true},
        {meeting("59", ago(now, 59 * 60)), true, true},
        {meeting("61", ago(now, 61 * 60)), false, false},
        {meeting("later", ago(now, -3600)), true, true},
        {withEnd, false, true},  // the menu looks at status and start only
        {meeting("ended", std::nullopt, FsMeetingStatus::Ended), false, false},
        {meeting("cancelled", ago(now, -3600), FsMeetingStatus::Cancelled), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m.id.toStdString());
        EXPECT_EQ(MeetingTexts::isUpcoming(c.m, now), c.upcoming);
        EXPECT_EQ(MeetingTexts::isUpcomingHere(c.m, now), c.upcomingHere);
    }
}

TEST(MeetingsTabRules, SplitSortsUpcomingEarliestAndPastLatestFirst) {
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    FsMeeting instant = meeting("instant", std::nullopt);
    // Ten minutes back, this creation time stands in for the missing start and puts the meeting
    // before "soon", which begins in ten minutes.
    instant.createdAt = ago(now, 600);
    // Passed in mixed order, so that both sorts have work to do. The lists run in opposite
    // directions: upcoming from the nearest start on, past from the most recent start back.
    const MeetingTexts::Split split = MeetingTexts::split(
        {meeting("tomorrow", ago(now, -86400)), instant, meeting("old", ago(now, 5 * 3600)),
         meeting("older", ago(now, 50 * 3600)), meeting("soon", ago(now, -600))},
        now);
    QStringList upcoming, past;
    for (const FsMeeting& m : split.upcoming) upcoming.append(m.id);
    for (const FsMeeting& m : split.past) past.append(m.id);
    EXPECT_EQ(upcoming, (QStringList{"instant", "soon", "tomorrow"}));
    EXPECT_EQ(past, (QStringList{"old", "older"}));
}

TEST(MeetingsTabRules, StartLabelsSubtitlesAndPills) {
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    // The label has three forms: a fixed text without a start, "Today" with the time, and
    // otherwise weekday and date. The time is on the 12-hour clock, so 15:30 is "3:30 PM".
    EXPECT_EQ(MeetingTexts::formatStart(meeting("i", std::nullopt), now),
              QStringLiteral("Instant · live now"));
    EXPECT_EQ(MeetingTexts::formatStart(meeting("t", local(2026, 12, 15, 15, 30)), now),
              QStringLiteral("Today · 3:30 PM"));
    EXPECT_EQ(MeetingTexts::formatStart(meeting("w", local(2026, 12, 16, 9, 5)), now),
              QStringLiteral("Wed, Dec 16 · 9:05 AM"));

    EXPECT_EQ(MeetingTexts::subtitle(meeting("i", std::nullopt), now),
              QStringLiteral("Instant · live now"));
    // Once it is over, an instant meeting must no longer claim to be live.
    EXPECT_EQ(MeetingTexts::subtitle(meeting("e", std::nullopt, FsMeetingStatus::Ended), now),
              QStringLiteral("Instant · ended"));

    // Being cancelled replaces the start in the subtitle, and a reason, if there is one, follows
    // after the separator.
    FsMeeting cancelled = meeting("c", local(2026, 12, 16, 9, 5), FsMeetingStatus::Cancelled);
    EXPECT_EQ(MeetingTexts::subtitle(cancelled, now), QStringLiteral("Cancelled"));
    cancelled.cancelReason = QStringLiteral("Postponed");
    EXPECT_EQ(MeetingTexts::subtitle(cancelled, now), QStringLiteral("Cancelled · Postponed"));
    cancelled.mode = FsMeetingMode::Webinar;
    QStringList pills;
    for (const MeetingTexts::Pill& p : MeetingTexts::pills(cancelled, QStringLiteral("host")))
        pills.append(p.text);
    // The labels have a fixed order: the mode, my role, then the status.
    EXPECT_EQ(pills, (QStringList{"WEBINAR", "HOST", "CANCELLED"}));
    pills.clear();
    // Seen by somebody other than the host, so only the status label is left.
    for (const MeetingTexts::Pill& p : MeetingTexts::pills(
             meeting("e", std::nullopt, FsMeetingStatus::Ended), QStringLiteral("guest")))
        pills.append(p.text);
    EXPECT_EQ(pills, QStringList{"ENDED"});
}

// In a list pane 430 px wide the host's cancelled webinar keeps a readable title and its
// CANCELLED label: the HOST label gives way first, then WEBINAR, never the status.
TEST(MeetingsTabRules, TheTitleAndTheStatusLabelKeepTheirPlaceOnANarrowTile) {
    FsMeeting m = meeting("c", local(2026, 12, 16, 9, 5), FsMeetingStatus::Cancelled);
    m.title = QStringLiteral("Weekly tumour board");
    m.mode = FsMeetingMode::Webinar;
    m.hostId = QStringLiteral("host");
    MeetingTile tile;
    tile.setMeeting(m, QStringLiteral("host"), local(2026, 12, 15, 10, 0));
    // At 430 the title has to be whole even if labels are given up for it. At 340 it may be
    // shortened but keeps at least six characters, and 700 has room for everything.
    const struct {
        int width;
        bool wholeTitle;
    } widths[] = {{430, true}, {340, false}, {700, true}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        tile.resize(w.width, MeetingTile::kHeight);
        const QStringList shown = tile.shownPillTexts();
        EXPECT_TRUE(shown.contains(QStringLiteral("CANCELLED"))) << shown.join(' ').toStdString();
        // Holds the order in which labels give way: HOST may be there only while WEBINAR still is.
        // At widths where HOST is gone there is nothing to check.
        if (shown.contains(QStringLiteral("HOST")))
            EXPECT_TRUE(shown.contains(QStringLiteral("WEBINAR")));
        const QString title = tile.shownTitle();
        if (w.wholeTitle)
            EXPECT_EQ(title, m.title);
        else
            EXPECT_GE(title.size(), 6) << title.toStdString();
    }
    // With room again the labels must come back, so what a narrow width hid is not lost for good.
    tile.resize(700, MeetingTile::kHeight);
    EXPECT_EQ(tile.shownPillTexts(), (QStringList{"WEBINAR", "HOST", "CANCELLED"}));
}

// A call row too narrow for its second line cuts the middle and keeps when the call was.
TEST(CallRows, TheTimeOfTheCallIsNeverCutOff) {
    const QString when = QStringLiteral("5m ago");
    const QString line = QStringLiteral("Outgoing video · 51 sec · ") + when;
    // A line that fits comes back unchanged.
    EXPECT_EQ(CallRowDelegate::fittedSubtitle(line, when, 700), line);
    for (const int width : {430, 300, 260}) {
        SCOPED_TRACE(width);
        const QString shown = CallRowDelegate::fittedSubtitle(line, when, width);
        // The separator before the time belongs to what is kept, so the shortened part and the
        // time do not run together.
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" · 5m ago"))) << shown.toStdString();
        const QFontMetrics metrics(ui::Style::font(13));
        // The function is given the width of the row and has to leave the rest of the row its
        // share: 172 px go off, so at 300 the text has 128 px. The font has to be the one the row
        // is drawn with, or the measured width would say nothing.
        EXPECT_LE(metrics.horizontalAdvance(shown), width - 80 - 44 - 28 - 20);
    }
}

TEST(MeetingsTabRules, TheTileMenuOffersCancelToTheHostAndRemovalForWhatIsOver) {
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    const std::optional<QString> host = QStringLiteral("host");
    const std::optional<QString> other = QStringLiteral("other");
    // Two meetings with an end time but a status still Scheduled. They differ in their start,
    // three hours and thirty minutes ago, and so show which of the two the menu goes by.
    FsMeeting endTimeOnly = meeting("x", ago(now, 3 * 3600));
    endTimeOnly.endedAt = ago(now, 3600);
    FsMeeting endTimeRecent = meeting("y", ago(now, 30 * 60));
    endTimeRecent.endedAt = ago(now, 60);
    const struct {
        const char* name;
        FsMeeting m;
        std::optional<QString> me;
        bool cancel;
        bool remove;
    } cases[] = {
        {"live, hosted", meeting("l", ago(now, 600), FsMeetingStatus::Live), host, true, false},
        {"live, someone else's", meeting("l", ago(now, 600), FsMeetingStatus::Live), other, false,
         false},
        {"61 minutes back", meeting("p", ago(now, 61 * 60)), other, false, true},
        {"upcoming", meeting("u", ago(now, -3600)), other, false, false},
        {"ended", meeting("e", std::nullopt, FsMeetingStatus::Ended), host, false, true},
        {"cancelled", meeting("c", ago(now, -3600), FsMeetingStatus::Cancelled), host, false, true},
        {"end time, start long ago", endTimeOnly, other, false, true},
        {"end time, start recent", endTimeRecent, other, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cancelling takes no time at all: it goes by the status and by who is asking. A host
        // can therefore still cancel a meeting that merely ran past its hour.
        EXPECT_EQ(MeetingTexts::offersCancel(c.m, c.me), c.cancel);
        // Goes by status and start, like isUpcomingHere: the end time a minute ago does not make
        // the meeting that began thirty minutes ago removable.
        EXPECT_EQ(MeetingTexts::offersRemove(c.m, now), c.remove);
    }
}

TEST(MeetingsTabRules, SharingAndCancellationTexts) {
    const base::DateTime now = local(2026, 12, 15, 10, 0);
    // Without a start, so the last line of the shared text is the instant label.
    FsMeeting m = meeting("abc", std::nullopt);
    m.title = QStringLiteral("Journal club");
    const QString link = MeetingTexts::link(QStringLiteral("https://web.zelqo.example"), m.id);
    EXPECT_EQ(link, QStringLiteral("https://web.zelqo.example/m/abc"));
    EXPECT_EQ(
        MeetingTexts::shareText(m, link, now),
        QStringLiteral(
            "Journal club\nJoin on Zelqo: https://web.zelqo.example/m/abc\nInstant · live now"));
    EXPECT_EQ(
        MeetingTexts::removeText(m),
        QStringLiteral(
            "Hides \"Journal club\" from your Meetings list. Other members keep it in theirs."));
    // A single meeting has a sentence of its own, without the number and with "it" for "them".
    EXPECT_EQ(
        MeetingTexts::clearAllText(1),
        QStringLiteral("Hide this past meeting from your list. Other members keep it in theirs."));
    EXPECT_EQ(MeetingTexts::clearAllText(3),
              QStringLiteral(
                  "Hide all 3 past meetings from your list. Other members keep them in theirs."));
    // An empty reason leaves out the whole second line, not just the text after "Reason:".
    EXPECT_EQ(MeetingTexts::cancelPost(m, QString()),
              QStringLiteral("Meeting \"Journal club\" was cancelled."));
    EXPECT_EQ(MeetingTexts::cancelPost(m, QStringLiteral("Postponed")),
              QStringLiteral("Meeting \"Journal club\" was cancelled.\nReason: Postponed"));
    EXPECT_EQ(MeetingTexts::cancelDoneText(std::nullopt),
              QStringLiteral("Meeting cancelled. Invitees notified."));
    EXPECT_EQ(MeetingTexts::cancelDoneText(QStringLiteral("Radiology")),
              QStringLiteral("Meeting cancelled. Posted in Radiology."));

    // The venue is not set at first, and the text must then end after the time without a trailing
    // separator.
    FsEvent event;
    event.startsAt = local(2026, 12, 16, 14, 0);
    EXPECT_EQ(MeetingTexts::eventWhen(event), QStringLiteral("Wed, Dec 16 · 2:00 PM"));
    event.venue = QStringLiteral("Hall B");
    EXPECT_EQ(MeetingTexts::eventWhen(event), QStringLiteral("Wed, Dec 16 · 2:00 PM · Hall B"));
}

// --- documents page

TEST(DocsRules, SizesStepAtEachUnit) {
    // The unit is chosen by the byte count before anything is rounded. One byte below a megabyte
    // is therefore still in KB, and 1023.999 rounds to "1024.0 KB". Bytes have no decimals, KB and
    // MB have one, GB has two.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"},
                 {1048576, "1.0 MB"},
                 {5242880, "5.0 MB"},
                 {1073741823, "1024.0 MB"},
                 {1073741824, "1.00 GB"},
                 {3221225472LL, "3.00 GB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DocsTexts::formatBytes(c.bytes), QString::fromUtf8(c.text));
    }
}

TEST(DocsRules, FiltersLabelsAndKinds) {
    EXPECT_TRUE(DocsTexts::fits(DocFilter::All, FsMsgType::Audio));
    // Goes through each filter apart from All, since audio has none of its own.
    for (DocFilter f : {DocFilter::Images, DocFilter::Videos, DocFilter::Docs, DocFilter::Dicom})
        EXPECT_FALSE(DocsTexts::fits(f, FsMsgType::Audio));  // a voice note is under "All" only
    EXPECT_TRUE(DocsTexts::fits(DocFilter::Dicom, FsMsgType::Dicom));
    EXPECT_FALSE(DocsTexts::fits(DocFilter::Docs, FsMsgType::Image));

    FsChat self;
    self.type = FsChatType::Self;
    FsChat group;
    group.type = FsChatType::Group;
    // Keeps its default type and has no title, which gives the general label "Chat".
    FsChat direct;
    EXPECT_EQ(DocsTexts::chatLabel(std::nullopt), QStringLiteral("Chat"));
    EXPECT_EQ(DocsTexts::chatLabel(self), QStringLiteral("Saved Messages"));
    EXPECT_EQ(DocsTexts::chatLabel(group), QStringLiteral("Group"));
    EXPECT_EQ(DocsTexts::chatLabel(direct), QStringLiteral("Chat"));
    // A title replaces the label by type.
    group.title = QStringLiteral("Neuro");
    EXPECT_EQ(DocsTexts::chatLabel(group), QStringLiteral("Neuro"));

    EXPECT_EQ(DocsTexts::senderLabel(std::nullopt), QStringLiteral("…"));
    EXPECT_EQ(DocsTexts::senderLabel(user("u", "+1", "", "ann")), QStringLiteral("@ann"));

    FsMessage m;
    EXPECT_EQ(DocsTexts::title(m), QStringLiteral("Attachment"));
    EXPECT_EQ(DocsTexts::shareName(m), QStringLiteral("Document"));
    m.type = FsMsgType::Image;
    m.attachmentUrl = QStringLiteral("file:///a.jpg");
    EXPECT_TRUE(DocsTexts::hasImageThumb(m));
    // The address from before is still set, but for a document it is no picture. Only a preview
    // gives it a thumbnail.
    m.type = FsMsgType::Doc;
    EXPECT_FALSE(DocsTexts::hasImageThumb(m));
    m.previewUrl = QStringLiteral("file:///p.png");
    EXPECT_TRUE(DocsTexts::hasImageThumb(m));
    // Both addresses are set at this point, and the preview's is the one returned.
    EXPECT_EQ(DocsTexts::shareLink(m), QStringLiteral("file:///p.png"));
    m.previewUrl.reset();
    // An address that is set but empty must count as none, so there is nothing to share.
    m.attachmentUrl = QString();
    EXPECT_TRUE(DocsTexts::shareLink(m).isEmpty());
    EXPECT_EQ(DocsTexts::kindColor(FsMsgType::Dicom), QColor(0x00, 0x70, 0x61));
    EXPECT_EQ(DocsTexts::kindIcon(FsMsgType::System), ui::Glyph::File);

    // The texts depend on whether anything narrows the list: with no search and no filter there
    // are simply no documents, while either one alone makes it a matter of matching.
    EXPECT_EQ(DocsTexts::emptyTexts(QString(), DocFilter::All).first,
              QStringLiteral("No documents yet"));
    EXPECT_EQ(DocsTexts::emptyTexts(QStringLiteral("x"), DocFilter::All).first,
              QStringLiteral("No matches"));
    EXPECT_EQ(DocsTexts::emptyTexts(QString(), DocFilter::Videos).second,
              QStringLiteral("Try a different filter or search term."));
}

// --- frame

TEST(HomeFrameTexts, TheDrawerTileNamesTheMember) {
    // The drawer's order is display name, number, username. It puts the name before the number,
    // the reverse of the chat and call rows, and it asks no phone book.
    EXPECT_EQ(HomeTexts::drawerTitle(std::nullopt), QStringLiteral("Profile"));
    EXPECT_EQ(HomeTexts::drawerTitle(user("u", "+15550001", "Ann", "ann")), QStringLiteral("Ann"));
    EXPECT_EQ(HomeTexts::drawerTitle(user("u", "+15550001", "", "ann")),
              QStringLiteral("+15550001"));
    const FsUser bare = user("u", "", "", "ann");
    EXPECT_EQ(HomeTexts::drawerTitle(bare), QStringLiteral("@ann"));
    // The letter is the first character of the title as shown, so a member known only by username
    // gets the "@".
    EXPECT_EQ(HomeTexts::avatarLetter(HomeTexts::drawerTitle(bare)), QStringLiteral("@"));
    EXPECT_EQ(HomeTexts::drawerSubtitle(bare), QStringLiteral("@ann"));
    // With neither number nor username the line is empty; the name is not repeated there.
    EXPECT_EQ(HomeTexts::drawerSubtitle(user("u", "", "Ann", "")), QString());
    EXPECT_EQ(HomeTexts::avatarLetter(QStringLiteral("ann")), QStringLiteral("A"));
    EXPECT_EQ(HomeTexts::avatarLetter(QString()), QStringLiteral("?"));

    // The index is that of the tab in the home screen's location, where 2 is calls and 3 is
    // meetings.
    EXPECT_EQ(DetailPlaceholder::textForTab(0),
              QStringLiteral("Pick a chat from the left to start messaging."));
    EXPECT_EQ(DetailPlaceholder::textForTab(2),
              QStringLiteral("Select a call to see the contact and call back."));
    EXPECT_EQ(DetailPlaceholder::textForTab(3),
              QStringLiteral("Select a meeting to see details and join."));
}

}  // namespace
