/*
 * Turns literal field maps into chat, message and user records, and turns records back into maps,
 * to pin down defaults, tolerated values, rejected kinds and round trips. The small helpers wrap a
 * map in a document snapshot with a fixed path, so the ids a record takes from its path are known
 * beforehand. The rest checks answers that depend on time, such as online state and live
 * locations. Those compare against the same clock the records read, which a test moves through the
 * environment's advance, so exact equality with now() is possible.
 */
#include <gtest/gtest.h>

#include <functional>

#include "backend/snapshots.h"
#include "base/clock.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"
#include "testing/test_environment.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::Value;

namespace {

// The first member of the snapshot is null, since reading these records needs only the path and
// the data. The last segment of the path becomes the record's id: "chats/c1" gives "c1".
backend::DocumentSnapshot doc(const QString& path, const Fields& data) {
    return {nullptr, path, data};
}

FsChat chatOf(const Fields& data) {
    return FsChat::fromDoc(doc(QStringLiteral("chats/c1"), data));
}
// The chat id goes in as an argument of its own, not as a field of the map. That is why a message
// read from an empty map still has chatId "c1".
FsMessage messageOf(const Fields& data) {
    return FsMessage::fromDoc(doc(QStringLiteral("chats/c1/messages/m1"), data),
                              QStringLiteral("c1"));
}

// Keeps fractions of a second down to the microsecond, which the round-trip tests depend on when
// they compare times for equality.
base::DateTime at(const char* iso) {
    return base::DateTime::fromIsoString(QString::fromLatin1(iso));
}

class RecordsTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    // Reads the clock at the moment of the call. A record that fills in "now" for a missing time
    // equals this value only as long as no advance comes between reading and comparing.
    base::DateTime now() const { return base::Clock::instance().now(); }
};

TEST_F(RecordsTest, ChatTypeAndGroupSettingsReadWithTheirDefaults) {
    struct Case {
        Value type;
        FsChatType expected;
    };
    // A word that is not known, such as "channel", reads as Direct, just as a missing type does. A
    // type that is not a string is a different matter and throws, as checked after the loop.
    const Case cases[] = {
        {Value(), FsChatType::Direct},
        {Value("direct"), FsChatType::Direct},
        {Value("channel"), FsChatType::Direct},
        {Value("group"), FsChatType::Group},
        {Value("broadcast"), FsChatType::Broadcast},
        {Value("self"), FsChatType::Self},
    };
    for (const Case& c : cases) {
        Fields data;
        // A null type is left out of the map, so the first case covers a missing field and not a
        // field stored as null.
        if (!c.type.isNull()) data.insert(QStringLiteral("type"), c.type);
        const FsChat chat = chatOf(data);
        EXPECT_EQ(chat.type, c.expected) << qPrintable(c.type.debugString());
        // These defaults hold whatever the type is: adding members starts out restricted to
        // admins, while approval and admin-only messaging start out off.
        EXPECT_TRUE(chat.onlyAdminsCanAddMembers);
        EXPECT_FALSE(chat.approvalRequired);
        EXPECT_FALSE(chat.onlyAdminsCanMessage);
        EXPECT_EQ(chat.createdAt, now());  // no "createdAt": the reader's local now
        EXPECT_EQ(chat.lastMessageAt, std::nullopt);
    }
    // A field of the wrong kind is refused instead of being replaced by its default. For a list,
    // one bad element is enough: "a" followed by 2 rejects the whole chat.
    EXPECT_THROW((void)chatOf({{"type", 3}}), RecordFormatError);
    EXPECT_THROW((void)chatOf({{"memberIds", "a"}}), RecordFormatError);
    EXPECT_THROW((void)chatOf({{"memberIds", backend::Array{"a", 2}}}), RecordFormatError);
    EXPECT_THROW((void)chatOf({{"onlyAdminsCanAddMembers", "yes"}}), RecordFormatError);
}

TEST_F(RecordsTest, ChatToMapFallsBackToCreationTimeAndLeavesEmptyDeletedForOut) {
    FsChat chat;
    chat.id = QStringLiteral("c1");
    chat.type = FsChatType::Group;
    chat.createdBy = QStringLiteral("a");
    chat.memberIds = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    chat.createdAt = at("2026-01-02T10:00:00.123456Z");
    chat.title = QStringLiteral("Ward 4");

    Fields map = chat.toMap();
    // Fields with nothing to say are left out of the map, and the id is too, because the
    // document's path already carries it.
    EXPECT_FALSE(map.contains(QStringLiteral("deletedFor")));
    EXPECT_FALSE(map.contains(QStringLiteral("id")));
    EXPECT_FALSE(map.contains(QStringLiteral("lastMessageBody")));
    // With no message yet, the creation time is written as the time of the last message, so the
    // written chat has a value there even though the record has none.
    EXPECT_EQ(map.value(QStringLiteral("lastMessageAt")), Value(chat.createdAt));
    EXPECT_EQ(map.value(QStringLiteral("type")), Value("group"));
    FsChat back = chatOf(map);  // microseconds survive the round trip
    EXPECT_EQ(back.lastMessageAt, chat.createdAt);
    // The chat read back has gained a lastMessageAt that the original lacks. It has to be cleared
    // before the two can compare equal.
    back.lastMessageAt.reset();
    EXPECT_EQ(back, chat);

    // With the optional fields filled in, no fallback applies, and the chat comes back equal
    // without any adjustment.
    chat.deletedFor = QStringList{QStringLiteral("b")};
    chat.lastMessageAt = at("2026-01-03T08:00:00Z");
    chat.lastMessageBody = QStringLiteral("hi");
    chat.lastSenderId = QStringLiteral("a");
    map = chat.toMap();
    EXPECT_EQ(map.value(QStringLiteral("deletedFor")), Value(QStringList{QStringLiteral("b")}));
    EXPECT_EQ(map.value(QStringLiteral("lastMessageAt")), Value(*chat.lastMessageAt));
    EXPECT_EQ(chatOf(map), chat);
}

TEST_F(RecordsTest, MessageUploadStateAndProgress) {
    struct Case {
        Fields data;
        FsUploadStatus status;
        double progress;
    };
    // The default progress depends on the status: 0.0 while uploading, 1.0 otherwise. A stored
    // progress wins over the default, and an integer 1 is accepted as 1.0. An unknown status such
    // as "paused" counts as Uploaded, so its progress is 1.0 as well.
    const Case cases[] = {
        {{}, FsUploadStatus::Uploaded, 1.0},
        {{{"uploadStatus", "uploading"}}, FsUploadStatus::Uploading, 0.0},
        {{{"uploadStatus", "failed"}}, FsUploadStatus::Failed, 1.0},
        {{{"uploadStatus", "uploading"}, {"uploadProgress", 0.25}},
         FsUploadStatus::Uploading,
         0.25},
        {{{"uploadStatus", "uploading"}, {"uploadProgress", 1}}, FsUploadStatus::Uploading, 1.0},
        {{{"uploadStatus", "paused"}}, FsUploadStatus::Uploaded, 1.0},
    };
    for (const Case& c : cases) {
        const FsMessage m = messageOf(c.data);
        EXPECT_EQ(m.uploadStatus, c.status) << qPrintable(Value(c.data).debugString());
        EXPECT_DOUBLE_EQ(m.uploadProgress, c.progress) << qPrintable(Value(c.data).debugString());
    }
}

TEST_F(RecordsTest, MessageTypesAndTheToleratedFields) {
    // An empty map is enough for a readable message: the ids come from the path and the argument,
    // the type is Text and the creation time is the current one.
    const FsMessage plain = messageOf({});
    EXPECT_EQ(plain.id, QStringLiteral("m1"));
    EXPECT_EQ(plain.chatId, QStringLiteral("c1"));
    EXPECT_EQ(plain.type, FsMsgType::Text);
    EXPECT_EQ(plain.createdAt, now());
    EXPECT_EQ(plain.replyToType, std::nullopt);

    EXPECT_EQ(messageOf({{"type", "hologram"}}).type, FsMsgType::Text);
    EXPECT_EQ(messageOf({{"type", "dicom"}}).type, FsMsgType::Dicom);
    // The type of the quoted message is read more leniently than the message's own: a number here
    // gives no value, whereas a number as "type" throws.
    EXPECT_EQ(messageOf({{"replyToType", 3}}).replyToType, std::nullopt);
    EXPECT_EQ(messageOf({{"replyToType", "image"}}).replyToType, FsMsgType::Image);
    // A fractional size is cut off, not rounded: 2048.9 becomes 2048, where rounding would give
    // 2049.
    EXPECT_EQ(messageOf({{"attachmentSizeBytes", 2048.9}}).attachmentSizeBytes, 2048);
    // Coordinates may be stored as integers; 12 is read as 12.0.
    const FsMessage located = messageOf({{"latitude", 12}, {"longitude", 77.5}});
    EXPECT_EQ(located.latitude, 12.0);
    EXPECT_EQ(located.longitude, 77.5);

    // Here the kind must be right. A number does not pass for text, a word does not pass for a
    // time, and 1 is not taken as true.
    EXPECT_THROW((void)messageOf({{"type", 3}}), RecordFormatError);
    EXPECT_THROW((void)messageOf({{"body", 3}}), RecordFormatError);
    EXPECT_THROW((void)messageOf({{"createdAt", "yesterday"}}), RecordFormatError);
    EXPECT_THROW((void)messageOf({{"isDeleted", 1}}), RecordFormatError);
}

TEST_F(RecordsTest, MessageToMapWritesWhatASendWrites) {
    FsMessage m;
    m.id = QStringLiteral("m1");
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("a");
    m.type = FsMsgType::Image;
    m.body = QStringLiteral("x-ray");
    m.replyToId = QStringLiteral("m0");
    m.replyToType = FsMsgType::Doc;
    m.attachmentUrl = QStringLiteral("https://files.example/x.png");
    m.attachmentSizeBytes = 1234;
    m.createdAt = at("2026-01-02T10:00:00.000001Z");
    m.starredBy = QStringList{QStringLiteral("b")};

    const Fields map = m.toMap();
    // Neither the ids nor unset optional fields are written. The upload state is left out too,
    // although the record holds one. The round trip below still matches, because missing upload
    // fields read as Uploaded with progress 1.0.
    for (const char* key : {"id", "chatId", "uploadStatus", "uploadProgress", "latitude",
                            "previewUrl", "liveEndsAt", "editedAt", "mimeType"}) {
        EXPECT_FALSE(map.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(map.value(QStringLiteral("type")), Value("image"));
    EXPECT_EQ(map.value(QStringLiteral("replyToType")), Value("doc"));
    // Unlike the optional fields, this flag is written even when it is false.
    EXPECT_EQ(map.value(QStringLiteral("isDeleted")), Value(false));
    EXPECT_EQ(messageOf(map), m);
}

TEST_F(RecordsTest, OnlineNowNeedsAFreshLastSeen) {
    struct Case {
        bool online;
        // How long before now the user was last seen. No value means there is no such time at all,
        // and a negative value puts it in the future.
        std::optional<base::Micros> ago;
        bool expected;
    };
    // The limit is two minutes and excludes its end: 119 seconds still count as online, 120 do
    // not. A time 30 seconds ahead counts as fresh. The flag and the time are both needed, so a
    // user seen one second ago with the flag off is offline, and so is one with the flag on but no
    // time.
    const Case cases[] = {
        {true, 119s, true},  {true, 120s, false},
        {true, 600s, false}, {true, -30s, true},  // ahead of this machine's clock
        {false, 1s, false},  {true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        FsUser u;
        u.isOnline = c.online;
        if (c.ago) u.lastSeenAt = now() - *c.ago;
        EXPECT_EQ(u.isOnlineNow(), c.expected) << c.online << " " << (c.ago ? c.ago->count() : -1);
    }
}

TEST_F(RecordsTest, ProfileSetupIsNeededForAnUnnamedOrTemporaryProfile) {
    struct Case {
        const char* name;
        const char* username;
        bool completed;
        bool verifiedAndAutoApproved;
        bool expected;
    };
    // A completion time settles it, and so does being verified and auto-approved together. Failing
    // those, the profile needs a name that is more than spaces and a username that does not begin
    // with "user_". In "dr_user_x" the same letters stand in the middle, so that one passes.
    const Case cases[] = {
        {"", "user_8f2k", true, false, false},  // completed profile, even without a name
        {"", "asha", false, true, false},
        {"  ", "asha", false, false, true},
        {"Asha Rao", "user_8f2k", false, false, true},
        {"Asha Rao", "asha", false, false, false},
        {"Asha Rao", "dr_user_x", false, false, false},
    };
    for (const Case& c : cases) {
        FsUser u;
        u.displayName = QString::fromLatin1(c.name);
        u.username = QString::fromLatin1(c.username);
        if (c.completed) u.profileCompletedAt = now();
        u.verified = u.autoApproved = c.verifiedAndAutoApproved;
        EXPECT_EQ(u.needsProfileSetup(), c.expected) << c.name << "/" << c.username;
    }
    // The table sets both flags together; this shows that one of them alone does not spare an
    // otherwise empty profile its setup.
    FsUser onlyVerified;
    onlyVerified.verified = true;
    EXPECT_TRUE(onlyVerified.needsProfileSetup());
}

TEST_F(RecordsTest, LiveLocationEndsAtItsEndOrItsStop) {
    FsMessage m;
    m.type = FsMsgType::Location;
    EXPECT_FALSE(m.isLiveLocation());  // a fixed position
    m.liveEndsAt = now() + 10min;
    EXPECT_TRUE(m.isLiveLocation());
    // A stop ends the sharing at once, even though the planned end is still ten minutes away.
    m.liveStoppedAt = now();
    EXPECT_FALSE(m.isLiveLocation());
    m.liveStoppedAt.reset();
    // The clock now stands exactly at the planned end, and the location is no longer live: the end
    // itself does not belong to the live period.
    t.advance(10min);
    EXPECT_FALSE(m.isLiveLocation());
    // The end is set ten minutes ahead again, so only the type can be what makes this false.
    m.type = FsMsgType::Text;
    m.liveEndsAt = now() + 10min;
    EXPECT_FALSE(m.isLiveLocation());
}

TEST_F(RecordsTest, UserReadsLenientlyAndWritesOnlyWhatTheClientOwns) {
    // The snapshot carries no data. Reading it gives an empty user whose uid comes from the path,
    // not an exception.
    const FsUser empty = FsUser::fromDoc(
        backend::DocumentSnapshot(nullptr, QStringLiteral("users/u1"), std::nullopt));
    EXPECT_EQ(empty.uid, QStringLiteral("u1"));
    EXPECT_TRUE(empty.username.isEmpty());
    EXPECT_FALSE(empty.isOnline);
    EXPECT_EQ(empty.avatarUrl, std::nullopt);

    const Fields stored{
        {"phoneE164", "+919800000001"}, {"username", "asha"},         {"displayName", "Asha"},
        {"about", "Radiology"},         {"isOnline", true},           {"lastSeenAt", now()},
        {"createdAt", now()},           {"verified", true},           {"profileCompletedAt", now()},
        {"currentSessionId", "s1"},     {"lastSeenPrivacy", "nobody"}};
    const FsUser u = FsUser::fromMap(stored, QStringLiteral("u1"));
    EXPECT_EQ(u.about, QStringLiteral("Radiology"));
    EXPECT_EQ(u.createdAt, now());
    const Fields map = u.toMap();
    // The first five of these can be read or are known from the path, yet they are not written
    // back, so saving a profile does not overwrite them. The creation time, for one, was read into
    // the record just above.
    for (const char* key : {"createdAt", "profileCompletedAt", "currentSessionId", "uid",
                            "lastSeenPrivacy", "avatarUrl", "email", "verifiedAt"}) {
        EXPECT_FALSE(map.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(map.value(QStringLiteral("about")), Value("Radiology"));
    // The stored map had no such field. The record's false is written all the same.
    EXPECT_EQ(map.value(QStringLiteral("autoApproved")), Value(false));
    EXPECT_EQ(map.value(QStringLiteral("lastSeenAt")), Value(now()));

    // Leniency covers missing fields only. The word "true" is not a flag and a plain number is not
    // a time, so both throw.
    EXPECT_THROW((void)FsUser::fromMap({{"isOnline", "true"}}, QStringLiteral("u1")),
                 RecordFormatError);
    EXPECT_THROW((void)FsUser::fromMap({{"lastSeenAt", 1700000000}}, QStringLiteral("u1")),
                 RecordFormatError);
}

}  // namespace
