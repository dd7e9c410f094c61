/*
 * Checks the rules behind the conversation screen as plain functions: what the composer suggests
 * and inserts, how files, senders and times are worded, which ticks and parts a bubble shows, and
 * how message text splits into mentions, links and meeting ids. No screen or store takes part. The
 * builders at the top make users and messages with a few fields set, and a test then changes the
 * ones it is about. Where a rule depends on the present moment, the test passes that moment in,
 * counted from one fixed time, so the results don't depend on when the tests run.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "chat_support.h"
#include "features/chat/bubble_rules.h"
#include "features/chat/composer_rules.h"
#include "features/chat/conversation_rules.h"
#include "features/chat/message_text.h"

using namespace std::chrono_literals;

namespace {

// A QDateTime built from a date and a time is in local time. The expected clock readings below,
// such as 08:30 for six hours earlier, are local too, so a UTC base would shift them.
const base::DateTime kT0 =
    base::DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));

// Without a phone argument the number stays empty, and the label rule below treats that as no
// number at all.
FsUser user(const QString& uid, const QString& username, const QString& displayName,
            const QString& phone = {}) {
    FsUser u;
    u.uid = uid;
    u.username = username;
    u.displayName = displayName;
    u.phoneE164 = phone;
    return u;
}

// Messages built without a time all share kT0. A list of them has no order by time, so a rule that
// looks for the newest has only the position in the list to go by.
FsMessage message(const QString& id, const QString& sender, base::DateTime at = kT0) {
    FsMessage m;
    m.id = id;
    m.senderId = sender;
    m.body = QStringLiteral("x");
    m.createdAt = at;
    return m;
}

// Keeps the order of the users, so comparing with a list of uids checks the ranking as well as the
// selection.
QStringList uidsOf(const QList<FsUser>& users) {
    QStringList out;
    for (const FsUser& u : users) out << u.uid;
    return out;
}

}  // namespace

// --- mentions

TEST(ChatMentionTest, DetectionTable) {
    // For a row without a mention the query column is not compared; its empty string is a filler.
    struct Case {
        const char* text;
        int cursor;  // -1: an invalid selection
        int start;   // -1: no mention
        const char* query;
    };
    // For "hi @ben and" with the cursor at 6, the text before the cursor is "hi @be": the mention
    // starts at 3 and the query is "be". With the cursor at 11 the blank after "ben" has already
    // ended it.
    const Case cases[] = {
        {"@", 1, 0, ""},
        {"@be", 3, 0, "be"},
        {"hi @Be", 6, 3, "be"},
        {"hi\n@be", 6, 3, "be"},
        {"mail@be", 7, -1, ""},       // inside a word
        {"hi @be ", 7, -1, ""},       // a blank after the name ends it
        {"hi @ben and", 6, 3, "be"},  // only what stands before the cursor counts
        {"hi @ben and", 11, -1, ""},
        {"@a @bo", 6, 3, "bo"},
        {"no mention", 10, -1, ""},
        {"", 0, -1, ""},
        {"x @an", -1, 2, "an"},  // invalid selection: the end of the text
        {"@@x", 3, -1, ""},      // the second "@" follows another character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The cursor is passed as both ends of the selection, so nothing is selected. In the row
        // with -1 both ends are invalid.
        const std::optional<MentionQuery> m =
            ComposerRules::detectMention(text, c.cursor, c.cursor);
        if (c.start < 0) {
            EXPECT_FALSE(m.has_value());
        } else {
            // ASSERT leaves the test here when there is no mention, because reading through an
            // empty optional below would be undefined.
            ASSERT_TRUE(m.has_value());
            EXPECT_EQ(m->start, c.start);
            EXPECT_EQ(m->query, QString::fromUtf8(c.query));
        }
    }
}

// The query "be" finds u1 and u2 by username and u3 by the second word of "Carl Benson". "BEN"
// drops u2, as neither "bella" nor "Bella K" contains it, and shows that case doesn't matter.
TEST(ChatMentionTest, CandidatesAreSixOthersByUsernamePrefixOrDisplayNameInOrder) {
    QList<FsUser> members{user("me", "meera", "Meera"), user("u1", "ben", "Ben Okafor"),
                          user("u2", "bella", "Bella K"), user("u3", "carl", "Carl Benson"),
                          user("u4", "dana", "Dana")};
    EXPECT_EQ(uidsOf(ComposerRules::mentionCandidates(members, "me", "be")),
              (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(uidsOf(ComposerRules::mentionCandidates(members, "me", "BEN")),
              (QStringList{"u1", "u3"}));
    // An empty query offers everyone but me; my own name never matches.
    EXPECT_EQ(uidsOf(ComposerRules::mentionCandidates(members, "me", "")),
              (QStringList{"u1", "u2", "u3", "u4"}));
    EXPECT_TRUE(ComposerRules::mentionCandidates(members, "me", "mee").isEmpty());
    // Ten more members match "xe" and none of the first five does, so the size checked next is the
    // limit at work and not a shortage of matches.
    for (int i = 0; i < 10; ++i)
        members << user(QStringLiteral("x%1").arg(i), QStringLiteral("xeno%1").arg(i), "X");
    EXPECT_EQ(ComposerRules::mentionCandidates(members, "me", "xe").size(),
              ComposerRules::kMaxMentionCandidates);
}

TEST(ChatMentionTest, InsertingReplacesThePartialNameAndKeepsWhatFollows) {
    // "hi @be|n there": the cursor after "be".
    const ComposerText out = ComposerRules::insertMention("hi @ben there", 3, 6, 6, "benjamin");
    // The part from 3 up to the cursor at 6, "@be", gives way to "@benjamin" and a blank. The "n"
    // after the cursor is kept, and the cursor lands behind the blank: 3 + 9 + 1 = 13.
    EXPECT_EQ(out.text, QStringLiteral("hi @benjamin n there"));
    EXPECT_EQ(out.cursor, 13);
    // Invalid selection ends count as the end of the text, as in detection. The cursor is then 3 +
    // 4 + 1 = 8, the length of the new text.
    const ComposerText atEnd = ComposerRules::insertMention("ok @b", 3, -1, -1, "ben");
    EXPECT_EQ(atEnd.text, QStringLiteral("ok @ben "));
    EXPECT_EQ(atEnd.cursor, 8);
}

// --- files

TEST(ChatAttachmentTest, DroppedFilesByExtension) {
    struct Case {
        const char* name;
        FsMsgType type;
        const char* mime;
    };
    // Case is ignored and the last extension decides, so "archive.tar.gz" is judged by "gz", which
    // has no type of its own here. The message type and the MIME type are separate answers:
    // "clip.webm" is a video sent as video/mp4, and "anim.gif" is an image sent as image/jpeg.
    const Case cases[] = {
        {"scan.DCM", FsMsgType::Dicom, "application/dicom"},
        {"series.dicom", FsMsgType::Dicom, "application/dicom"},
        {"clip.MOV", FsMsgType::Video, "video/quicktime"},
        {"clip.webm", FsMsgType::Video, "video/mp4"},
        {"xray.png", FsMsgType::Image, "image/png"},
        {"anim.gif", FsMsgType::Image, "image/jpeg"},
        {"photo.HEIC", FsMsgType::Image, "image/jpeg"},
        {"report.pdf", FsMsgType::Doc, "application/pdf"},
        {"notes.docx", FsMsgType::Doc,
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"slides.key", FsMsgType::Doc, "application/vnd.apple.keynote"},
        {"README", FsMsgType::Doc, "application/octet-stream"},
        {"archive.tar.gz", FsMsgType::Doc, "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttachmentKind kind = ComposerRules::droppedFileKind(QString::fromUtf8(c.name));
        EXPECT_EQ(kind.type, c.type);
        EXPECT_EQ(kind.mimeType, QString::fromUtf8(c.mime));
    }
    // The look-up by extension ignores case by itself, and an empty extension gets the same
    // general type as the file "README" above.
    EXPECT_EQ(ComposerRules::mimeForExt("CSV"), QStringLiteral("text/csv"));
    EXPECT_EQ(ComposerRules::mimeForExt(""), QStringLiteral("application/octet-stream"));
}

TEST(ChatAttachmentTest, VoiceNoteNameCarriesSecondsAndTheRecordersFileName) {
    // The folder is dropped from the path; the file name stays whole, with its extension.
    EXPECT_EQ(ComposerRules::voiceNoteName("/tmp/zelqo-voice-1700000000000.m4a", 12),
              QStringLiteral("Voice note (12 s) — zelqo-voice-1700000000000.m4a"));
}

// --- read marks and labels

TEST(ChatReadMarkTest, NewestMessageOfSomeoneElseElseTheNewest) {
    // An empty conversation has no message to mark, so the answer is no value and not an empty id.
    EXPECT_FALSE(ConversationRules::readMarkTarget({}, "me").has_value());
    // The messages run from oldest to newest. Going back from the end, "3" and "2" are mine, so
    // "1" is the target although it is not the newest.
    EXPECT_EQ(ConversationRules::readMarkTarget(
                  {message("1", "b"), message("2", "me"), message("3", "me")}, "me"),
              QStringLiteral("1"));
    EXPECT_EQ(ConversationRules::readMarkTarget(
                  {message("1", "b"), message("2", "c"), message("3", "me")}, "me"),
              QStringLiteral("2"));
    // Every message mine: the newest.
    EXPECT_EQ(ConversationRules::readMarkTarget({message("1", "me"), message("2", "me")}, "me"),
              QStringLiteral("2"));
}

TEST(ChatSenderLabelTest, PhoneBookNameThenNumberThenUsernameElseEllipsis) {
    // This user has a username, a display name and a number, so each check below shows which
    // source wins while the others are still there.
    const FsUser full = user("u", "ben", "Ben Okafor", "+15550000002");
    EXPECT_EQ(ConversationRules::senderLabel(full, QStringLiteral("Dr Ben")),
              QStringLiteral("Dr Ben"));
    EXPECT_EQ(ConversationRules::senderLabel(full, std::nullopt), QStringLiteral("+15550000002"));
    // The display name is never the label.
    EXPECT_EQ(ConversationRules::senderLabel(user("u", "ben", "Ben Okafor"), std::nullopt),
              QStringLiteral("@ben"));
    EXPECT_EQ(ConversationRules::senderLabel(user("u", "", "Ben Okafor"), std::nullopt),
              QStringLiteral("…"));
    EXPECT_EQ(ConversationRules::senderLabel(std::nullopt, std::nullopt), QStringLiteral("…"));
}

TEST(ChatHeaderRulesTest, LastSeenWording) {
    const base::DateTime now = kT0;  // a Tuesday, 14:30
    struct Case {
        base::Micros ago;
        const char* text;
    };
    // The boundaries matter here. A time 5 s in the future still reads "just now", and 5 h 59 min
    // is cut to whole hours. From 6 h on the clock time shows: 14:30 less 6 h is 08:30 today, less
    // 20 h is 18:30 the day before. Both 72 h and 240 h before this Tuesday fall on a Saturday,
    // and the wording carries no date, so they read the same.
    const Case cases[] = {
        {-5s, "last seen just now"},      {59s, "last seen just now"},
        {61s, "last seen 1 min ago"},     {59min, "last seen 59 min ago"},
        {1h, "last seen 1 hour ago"},     {5h + 59min, "last seen 5 hours ago"},
        {6h, "last seen today at 08:30"}, {20h, "last seen yesterday at 18:30"},
        {72h, "last seen Sat 14:30"},     {240h, "last seen Sat 14:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConversationRules::formatLastSeen(now - c.ago, now), QString::fromUtf8(c.text));
    }
    // Online means seen less than 120 s ago: 119 s counts, exactly 120 s no longer does. Someone
    // with no known time is offline.
    EXPECT_TRUE(ConversationRules::isOnline(now - 119s, now));
    EXPECT_FALSE(ConversationRules::isOnline(now - 120s, now));
    EXPECT_FALSE(ConversationRules::isOnline(std::nullopt, now));
}

TEST(ChatHeaderRulesTest, InitialFallsBackToUsernamePhoneDigitThenQuestionMark) {
    // The letter is put in upper case, and the display name wins over the username. For "+91 98"
    // the plus sign is skipped and the first digit taken.
    EXPECT_EQ(ConversationRules::initialFor(user("u", "ben", "asha")), QStringLiteral("A"));
    EXPECT_EQ(ConversationRules::initialFor(user("u", "ben", "")), QStringLiteral("B"));
    EXPECT_EQ(ConversationRules::initialFor(user("u", "", "", "+91 98")), QStringLiteral("9"));
    EXPECT_EQ(ConversationRules::initialFor(user("u", "", "", "")), QStringLiteral("?"));
}

// --- bubbles

TEST(ChatTickTest, ReadDeliveredSentFromMarksAndPresence) {
    const FsMessage m = message("1", "me");
    const MemberTimes none;
    struct Case {
        const char* what;
        MemberTimes marks;
        MemberTimes seen;
        TickState tick;
    };
    // Read needs a mark at or after the sending time from each member in the map. One such mark
    // out of two, or a later presence time, gives Delivered. An empty map must not count as "all
    // have read", which is why the rows without marks end in Sent or Delivered.
    const Case cases[] = {
        {"peer read after sending", {{"b", kT0 + 1s}}, none, TickState::Read},
        {"a read mark at the very moment counts", {{"b", kT0}}, none, TickState::Read},
        {"peer read before: sent", {{"b", kT0 - 1s}}, none, TickState::Sent},
        {"one of two read: delivered",
         {{"b", kT0 + 1s}, {"c", kT0 - 1s}},
         none,
         TickState::Delivered},
        {"a member without a mark keeps it from read",
         {{"b", kT0 + 1s}, {"c", std::nullopt}},
         none,
         TickState::Delivered},
        {"seen after sending: delivered",
         {{"b", kT0 - 1s}},
         {{"b", kT0 + 1s}},
         TickState::Delivered},
        {"seen before sending: sent", {{"b", std::nullopt}}, {{"b", kT0 - 1s}}, TickState::Sent},
        {"no marks at all: sent", none, none, TickState::Sent},
        {"no marks, seen since", none, {{"b", kT0 + 5s}}, TickState::Delivered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BubbleRules::tickState(m, c.marks, c.seen), c.tick);
    }
}

TEST(ChatBubbleTest, ClassificationTable) {
    auto with = [](auto change) {
        FsMessage m = message("1", "me");
        // The builder fills the body with "x". Without this reset the attachment and location rows
        // would all classify as having a body.
        m.body.reset();
        change(m);
        return m;
    };
    struct Case {
        const char* what;
        FsMessage message;
        bool mine;
        BubbleContent expected;
    };
    // A row names the parts it expects and leaves the others at their defaults. The whole
    // BubbleContent is compared, so a part that shows up unexpectedly fails the row as well.
    const Case cases[] = {
        {"text of mine",
         with([](FsMessage& m) { m.body = "hi"; }),
         true,
         {.body = true, .ticks = true}},
        {"text of another", with([](FsMessage& m) { m.body = "hi"; }), false, {.body = true}},
        {"deleted: the placeholder alone",
         with([](FsMessage& m) {
             // The message is mine and has a reply text, yet neither ticks nor preview are
             // expected: deletion overrides both.
             m.isDeleted = true;
             m.replyToBody = "x";
         }),
         true,
         {.deleted = true}},
        {"a reply",
         with([](FsMessage& m) {
             m.body = "yes";
             m.replyToBody = "rounds?";
         }),
         false,
         {.replyPreview = true, .body = true}},
        {"an uploading photo: no ticks",
         with([](FsMessage& m) {
             m.type = FsMsgType::Image;
             m.uploadStatus = FsUploadStatus::Uploading;
             m.uploadProgress = 0.4;
         }),
         true,
         {.attachment = true, .uploading = true}},
        {"a failed upload shows ticks",
         with([](FsMessage& m) {
             m.type = FsMsgType::Doc;
             m.uploadStatus = FsUploadStatus::Failed;
         }),
         true,
         {.attachment = true, .uploading = true, .ticks = true}},
        {"an uploaded document with a caption",
         with([](FsMessage& m) {
             m.type = FsMsgType::Doc;
             m.attachmentUrl = "https://files.example/a.pdf";
             m.body = "report";
         }),
         false,
         {.attachment = true, .body = true}},
        {"a location with a latitude hides its body",
         with([](FsMessage& m) {
             m.type = FsMsgType::Location;
             m.latitude = 12.9;
             m.longitude = 77.6;
             m.body = "📍 Location";
         }),
         false,
         {.location = true}},
        {"a location without coordinates shows its body",
         with([](FsMessage& m) {
             m.type = FsMsgType::Location;
             m.body = "📍 Location";
         }),
         false,
         {.body = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BubbleRules::classify(c.message, c.mine), c.expected);
    }
}

TEST(ChatBubbleTest, SizesTimesAndPercentages) {
    // The unit changes at 1024, so 1023 still shows as bytes and 1536 / 1024 gives 1.5 KB. KB and
    // MB have one decimal, GB has two.
    EXPECT_EQ(BubbleRules::formatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(BubbleRules::formatBytes(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(BubbleRules::formatBytes(5 * 1024 * 1024), QStringLiteral("5.0 MB"));
    EXPECT_EQ(BubbleRules::formatBytes(1073741824LL), QStringLiteral("1.00 GB"));
    EXPECT_EQ(
        BubbleRules::hhmm(base::DateTime::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(9, 5)))),
        QStringLiteral("09:05"));
    // Progress is a fraction: 0.424 becomes 42. Values outside 0 to 1 are held at 100 and 0, so
    // the label can't show 170 or -20.
    EXPECT_EQ(BubbleRules::uploadPercent(0.424), 42);
    EXPECT_EQ(BubbleRules::uploadPercent(1.7), 100);
    EXPECT_EQ(BubbleRules::uploadPercent(-0.2), 0);
}

TEST(ChatBubbleTest, LiveLocationStates) {
    FsMessage m = message("1", "me");
    m.type = FsMsgType::Location;
    m.latitude = 12.971598;
    m.longitude = 77.594562;
    // Coordinates are rounded to five decimals, not cut: 12.971598 becomes 12.97160.
    EXPECT_EQ(BubbleRules::coordinates(m), QStringLiteral("12.97160, 77.59456"));
    EXPECT_EQ(BubbleRules::livePhase(m, kT0), LiveLocationPhase::Static);
    // With an end 75 minutes ahead the remainder reads 1h 15m; 63 minutes later 12 are left, and
    // at 74 min 30 s only half a minute is. Before this line there is no end time, so the location
    // counts as static.
    m.liveEndsAt = kT0 + 75min;
    EXPECT_EQ(BubbleRules::livePhase(m, kT0), LiveLocationPhase::Live);
    EXPECT_EQ(BubbleRules::liveRemaining(m, kT0), QStringLiteral("Live · 1h 15m remaining"));
    EXPECT_EQ(BubbleRules::liveRemaining(m, kT0 + 63min),
              QStringLiteral("Live · 12 min remaining"));
    EXPECT_EQ(BubbleRules::liveRemaining(m, kT0 + 74min + 30s), QStringLiteral("Live · <1 min"));
    EXPECT_EQ(BubbleRules::liveRemaining(m, kT0 + 76min), QStringLiteral("Live ended"));
    EXPECT_EQ(BubbleRules::livePhase(m, kT0 + 76min), LiveLocationPhase::Ended);
    // Stopping wins over the planned end: at kT0 + 2 min the end is still 73 minutes away, yet the
    // phase is Ended.
    m.liveStoppedAt = kT0 + 1min;
    EXPECT_EQ(BubbleRules::livePhase(m, kT0 + 2min), LiveLocationPhase::Ended);
}

// --- message text

TEST(ChatTextTest, MentionsLinksAndSearchHits) {
    using K = TextSpan::Kind;
    const QList<TextSpan> spans = MessageText::spans("ask dr@ben_2 at www.ward.example/x. ok", "");
    ASSERT_EQ(spans.size(), 5);
    EXPECT_EQ(spans[0], (TextSpan{K::Plain, "ask dr", {}}));
    EXPECT_EQ(spans[1], (TextSpan{K::Mention, "@ben_2", {}}));
    EXPECT_EQ(spans[2], (TextSpan{K::Plain, " at ", {}}));
    // The sentence's full stop stays part of the link.
    EXPECT_EQ(spans[3], (TextSpan{K::Link, "www.ward.example/x.", "https://www.ward.example/x."}));
    EXPECT_EQ(spans[4], (TextSpan{K::Plain, " ok", {}}));

    EXPECT_EQ(MessageText::spans("HTTP://A.example", "")[0].url,
              QStringLiteral("HTTP://A.example"));
    // Search hits only in plain runs, left to right, without overlaps.
    const QList<TextSpan> hits = MessageText::spans("ababab @aba", "aba");
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0], (TextSpan{K::Highlight, "aba", {}}));
    EXPECT_EQ(hits[1], (TextSpan{K::Plain, "bab ", {}}));
    EXPECT_EQ(hits[2], (TextSpan{K::Mention, "@aba", {}}));
}

TEST(ChatTextTest, MeetingLinksBecomeACardAndOnlyTheWebClientHostReachesTheLobby) {
    const QStringList hosts{"web.zelqo.example"};
    // Letters of either case, digits, "-" and "_" make up an id, and its case is kept. The host is
    // matched without regard to case, and a scheme is not required.
    EXPECT_EQ(MessageText::meetingIdInText("join https://web.zelqo.example/m/Ab-9_x now", hosts),
              QStringLiteral("Ab-9_x"));
    EXPECT_EQ(MessageText::meetingIdInText("WWW.WEB.ZELQO.EXAMPLE/m/k1", hosts),
              QStringLiteral("k1"));
    // The dots of the host stand for dots alone, and the host must begin where the link's host
    // begins: neither "webXzelqo" nor a longer name ending in the host gives an id.
    EXPECT_FALSE(MessageText::meetingIdInText("https://webXzelqo.example/m/k1", hosts).has_value());
    EXPECT_FALSE(
        MessageText::meetingIdInText("https://evilweb.zelqo.example/m/k1", hosts).has_value());
    EXPECT_FALSE(MessageText::meetingIdInText("no link", hosts).has_value());
    // An id that is not a whole valid id leaves the link as plain text.
    for (const char* text : {"https://web.zelqo.example/m/a%2Fb", "https://web.zelqo.example/m/a/b",
                             "web.zelqo.example/m/k1~x", "https://web.zelqo.example/m/k1é"}) {
        // Stopping at the first odd character would turn "k1~x" into "k1" and lead to another
        // meeting, so the search in text and the look-up by url both give nothing.
        EXPECT_FALSE(MessageText::meetingIdInText(QString::fromUtf8(text), hosts).has_value())
            << text;
        EXPECT_FALSE(MessageText::meetingIdFromUrl(QString::fromUtf8(text), hosts).has_value())
            << text;
    }
    // A full stop before a blank, a closing bracket and a query string end an id without spoiling
    // it, so links within sentences still work.
    EXPECT_EQ(MessageText::meetingIdInText("at web.zelqo.example/m/k1. See you", hosts),
              QStringLiteral("k1"));
    EXPECT_EQ(MessageText::meetingIdInText("(web.zelqo.example/m/k1)", hosts),
              QStringLiteral("k1"));
    EXPECT_EQ(MessageText::meetingIdInText("web.zelqo.example/m/k1?pwd=2", hosts),
              QStringLiteral("k1"));

    // The blanks and line breaks around a removed link go too. A message that was nothing but a
    // link leaves an empty text.
    EXPECT_EQ(MessageText::withoutMeetingLinks("Rounds https://web.zelqo.example/m/k1", hosts),
              QStringLiteral("Rounds"));
    EXPECT_EQ(MessageText::withoutMeetingLinks("https://web.zelqo.example/m/k1", hosts), QString());
    EXPECT_EQ(MessageText::withoutMeetingLinks("Today\nweb.zelqo.example/m/k1 \n", hosts),
              QStringLiteral("Today"));

    EXPECT_EQ(MessageText::meetingIdFromUrl("https://web.zelqo.example/m/k1", hosts),
              QStringLiteral("k1"));
    // Here "/m/" may follow other path segments, and the query is not part of the id.
    EXPECT_EQ(MessageText::meetingIdFromUrl("https://WEB.zelqo.example/a/m/k2?x=1", hosts),
              QStringLiteral("k2"));
    // Other hosts, even ones that contain the web client's, and other schemes open outside.
    EXPECT_FALSE(MessageText::meetingIdFromUrl("https://web.zelqo.example.evil.test/m/k1", hosts)
                     .has_value());
    EXPECT_FALSE(
        MessageText::meetingIdFromUrl("zelqo://web.zelqo.example/m/k1", hosts).has_value());
    EXPECT_FALSE(MessageText::meetingIdFromUrl("https://web.zelqo.example/m/", hosts).has_value());
}
