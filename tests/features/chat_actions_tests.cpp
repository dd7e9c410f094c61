/*
 * Checks the rules and texts behind chat actions by calling them directly, with no window and no
 * stored data: searching, copying, deleting, muting, forwarding, sharing and listing starred
 * messages. Small builders make users and messages in memory, and a fixed instant stands in for
 * the current time wherever ages or deadlines are computed. Larger sets of cases sit in tables
 * whose rows carry the input and the expected result, with a trace naming the row that failed. The
 * tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QTimeZone>

#include "base/errors.h"
#include "chat_support.h"
#include "features/chat/forward_plan.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_search.h"
#include "features/chat/mute_choice.h"
#include "features/chat/starred_texts.h"
#include "features/share/share_plan.h"
#include "features/share/share_target_state.h"

using namespace std::chrono_literals;

namespace {

// A fixed local time, so no result depends on when the tests run. Being in mid-afternoon, it stays
// on the expected calendar day even if a daylight-saving change shifts it by an hour.
const base::DateTime kT0 =
    base::DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));

FsUser user(const QString& uid, const QString& username, const QString& displayName) {
    FsUser u;
    u.uid = uid;
    u.username = username;
    u.displayName = displayName;
    return u;
}

// The body distinguishes two cases that the tests need: std::nullopt is a message with no body,
// QString() one with an empty body. Messages made without a time share the same instant, so tests
// about order must pass their own.
FsMessage message(const QString& id, const QString& sender,
                  std::optional<QString> body = QStringLiteral("x"), base::DateTime at = kT0) {
    FsMessage m;
    m.id = id;
    m.senderId = sender;
    m.body = std::move(body);
    m.createdAt = at;
    return m;
}

// Reduces a list to its ids, so one comparison checks both which messages are there and their
// order.
QStringList idsOf(const QList<FsMessage>& messages) {
    QStringList out;
    for (const FsMessage& m : messages) out << m.id;
    return out;
}

}  // namespace

// --- search

TEST(MessageSearch, QueriesKeepTheMessagesTheirFormMatches) {
    // "me" sent m1; Ravi (a resolved group sender) m2; Lena, known only by her label, m3.
    FsMessage mine = message("m1", "me", QStringLiteral("Bed 12 is back"));
    FsMessage ravis = message("m2", "ravi", QStringLiteral("On my way"));
    FsMessage lenas = message("m3", "lena", std::nullopt);
    // Lena's message has no body, so a word search can find it only by the attachment name.
    lenas.type = FsMsgType::Doc;
    lenas.attachmentName = QStringLiteral("Discharge-SUMMARY.pdf");
    // Ravi's label is a phone number, so "@ravi" has to match through the resolved user. Lena is
    // missing from `users` and can be found only through her label.
    const QHash<QString, FsUser> users{{"ravi", user("ravi", "rsharma", "Ravi Sharma")}};
    const QHash<QString, QString> names{{"ravi", "+9198"}, {"lena", "Dr Lena"}};
    // A query that starts with "@" looks at the sender, any other at the body or attachment name.
    // Matching ignores case and accepts any part of the text: "@OU" is found inside "you", the
    // name my own messages go by. An empty query and a bare "@" filter nothing.
    const struct {
        const char* query;
        QStringList kept;
    } cases[] = {
        {"", {"m1", "m2", "m3"}}, {"@", {"m1", "m2", "m3"}}, {"@ ", {"m1", "m2", "m3"}},
        {"@you", {"m1"}},         {"@OU", {"m1"}},           {"@ravi", {"m2"}},  // display name
        {"@rsha", {"m2"}},                                                       // username
        {"@lena", {"m3"}},                              // label of a sender not resolved to a user
        {"@nobody", {}},          {"summary", {"m3"}},  // attachment names, any case
        {"BED", {"m1"}},          {"way", {"m2"}},
    };
    const QList<FsMessage> all{mine, ravis, lenas};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Trimming happens here, before the search is built, so "@ " arrives as "@" and keeps all
        // three messages.
        const MessageSearch search(QString::fromUtf8(c.query).trimmed());
        QStringList kept;
        for (const FsMessage& m : all) {
            if (search.matches(m, "me", names, users)) kept << m.id;
        }
        EXPECT_EQ(kept, c.kept);
    }
    // In a direct chat there are no sender labels: a sender query keeps only my messages.
    EXPECT_FALSE(MessageSearch("@ravi").matches(ravis, "me", {}, {}));
    // My own messages need neither map: "y" is found in "you".
    EXPECT_TRUE(MessageSearch("@y").matches(mine, "me", {}, {}));
    // A sender query has nothing to mark in the message bodies, so its highlight is empty. A word
    // query gives its text in lower case.
    EXPECT_EQ(MessageSearch("@ravi").highlight(), QString());
    EXPECT_EQ(MessageSearch("Bed").highlight(), QStringLiteral("bed"));
}

TEST(MessageSearch, NoResultTextsAndSenderPicks) {
    EXPECT_EQ(MessageSearch::noResultsText("@zed"), QStringLiteral("No messages from \"@zed\""));
    EXPECT_EQ(MessageSearch::noResultsText("xray"), QStringLiteral("No messages match \"xray\""));
    // The query text is chosen in order: "@you" for my own id, then the username, then the display
    // name when the username is empty.
    EXPECT_EQ(MessageSearch::senderQuery(user("me", "asha", "Asha"), "me"), QStringLiteral("@you"));
    EXPECT_EQ(MessageSearch::senderQuery(user("r", "rsharma", "Ravi"), "me"),
              QStringLiteral("@rsharma"));
    EXPECT_EQ(MessageSearch::senderQuery(user("r", "", "Ravi"), "me"), QStringLiteral("@Ravi"));
    const SenderChip chip = MessageSearch::senderChip(user("r", "", "Ravi"), std::nullopt);
    EXPECT_EQ(chip.label, QStringLiteral("Ravi"));
    EXPECT_EQ(chip.handle, QStringLiteral("@Ravi"));
    // With no display name the chip takes the label passed in, and with no label either it falls
    // back to the handle.
    EXPECT_EQ(MessageSearch::senderChip(user("r", "rs", ""), QStringLiteral("Dr Ravi")).label,
              QStringLiteral("Dr Ravi"));
    EXPECT_EQ(MessageSearch::senderChip(user("r", "rs", ""), std::nullopt).label,
              QStringLiteral("@rs"));
}

// --- selection plans

TEST(MessageActions, CopyKeepsSelectionOrderAndDeleteCountsWhatWasDone) {
    // The selection is deliberately out of time order (3 s, 1 s, 2 s), so that keeping the order
    // and sorting by time give different results.
    const QList<FsMessage> selection{message("m3", "me", QStringLiteral("third"), kT0 + 3s),
                                     message("m1", "ravi", std::nullopt, kT0 + 1s),
                                     message("m2", "ravi", QStringLiteral("second"), kT0 + 2s)};
    const auto copy = message_actions::copyPlan(selection);
    ASSERT_TRUE(copy.has_value());
    // m1 has no body and is left out of both the text and the count, hence 2 for three selected
    // messages.
    EXPECT_EQ(copy->text, QStringLiteral("third\nsecond"));
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(message_actions::copiedText(2), QStringLiteral("Copied 2 message(s) to clipboard"));
    // With neither a missing nor an empty body to copy there is no plan at all, rather than one
    // with empty text.
    EXPECT_FALSE(message_actions::copyPlan(
        {message("m1", "me", std::nullopt), message("m2", "me", QString())}));

    // Only messages whose sender is the given uid may be deleted: m3 stays, and Ravi's two are
    // counted as skipped.
    const message_actions::DeletePlan plan = message_actions::deletePlan(selection, "me");
    EXPECT_EQ(idsOf(plan.mine), QStringList{"m3"});
    EXPECT_EQ(plan.skipped, 2);
    EXPECT_EQ(message_actions::deleteQuestion(1), QStringLiteral("Delete 1 message(s)?"));
    // An empty uid owns no message, so nothing would be deleted.
    EXPECT_TRUE(message_actions::deletePlan(selection, "").mine.isEmpty());

    // Only the deletes that succeeded count; a failure is never reported as done.
    EXPECT_EQ(message_actions::deleteReport(1, 0, 2, {}),
              QStringLiteral("Deleted 1, skipped 2 not yours"));
    // The numbers are deleted, failed and skipped. When everything was deleted and nothing
    // skipped, there is nothing to report.
    EXPECT_EQ(message_actions::deleteReport(3, 0, 0, {}), std::nullopt);
    EXPECT_EQ(message_actions::deleteReport(0, 1, 0, "permission-denied"),
              QStringLiteral("Couldn't delete: permission-denied"));
    // Once a delete has failed the text gives the failure and its reason; the one skipped message
    // is not mentioned.
    EXPECT_EQ(message_actions::deleteReport(2, 1, 1, "unavailable"),
              QStringLiteral("Deleted 2, 1 failed. Couldn't delete: unavailable"));

    // Forwarding sorts by creation time, oldest first, whatever the order of selection.
    EXPECT_EQ(idsOf(message_actions::forwardOrder(selection)), (QStringList{"m1", "m2", "m3"}));
}

TEST(MuteChoice, TimesStoredForEachRow) {
    // Eight hours are 8 × 3600 = 28800 seconds, and the week below is 7 × 86400 = 604800.
    EXPECT_EQ(mute_choice::until(mute_choice::Choice::EightHours, kT0), kT0 + 28800s);
    EXPECT_EQ(mute_choice::until(mute_choice::Choice::OneWeek, kT0), kT0 + 604800s);
    // "Always" is stored as a far-off date, given in UTC so that it is the same instant in every
    // time zone.
    EXPECT_EQ(mute_choice::until(mute_choice::Choice::Always, kT0).toUtc(),
              QDateTime(QDate(9999, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // Unmuting stores the epoch, a time that has long passed, instead of having no value.
    EXPECT_EQ(mute_choice::until(mute_choice::Choice::Unmute, kT0).toMicrosecondsSinceEpoch(), 0);
}

// --- forward

TEST(ForwardPlan, OnlyTextAndStoredAttachmentsAreSentAgain) {
    // Stands in for the check of whether a URL belongs to the app's storage. actionFor() takes it
    // as an argument, so the rule can be tested without any storage.
    const auto storage = [](const QString& url) {
        return url.startsWith(QLatin1String("file:///store/"));
    };
    const auto with = [](FsMsgType type, std::optional<QString> url,
                         std::optional<QString> body = std::nullopt) {
        FsMessage m = message("m", "me", std::move(body));
        m.type = type;
        m.attachmentUrl = std::move(url);
        return m;
    };
    // It has a body that would otherwise be sent, so the deleted flag alone must cause the skip.
    FsMessage deleted = with(FsMsgType::Text, std::nullopt, QStringLiteral("gone"));
    deleted.isDeleted = true;
    // Text is sent when it is not empty, and an attachment is relinked only when the storage check
    // accepts its URL. The planted file has the same file scheme as the stored ones, so only the
    // folder tells them apart. The system row has a body and is still skipped, which shows that
    // the type decides before the text does.
    const struct {
        const char* what;
        FsMessage m;
        forward_plan::Action action;
    } cases[] = {
        {"text", with(FsMsgType::Text, std::nullopt, QStringLiteral("hi")),
         forward_plan::Action::SendText},
        {"empty text", with(FsMsgType::Text, std::nullopt, QString()), forward_plan::Action::Skip},
        {"deleted", deleted, forward_plan::Action::Skip},
        {"stored photo", with(FsMsgType::Image, QStringLiteral("file:///store/t/a.jpg")),
         forward_plan::Action::Relink},
        {"dicom", with(FsMsgType::Dicom, QStringLiteral("file:///store/t/a.dcm")),
         forward_plan::Action::Relink},
        {"unfinished upload", with(FsMsgType::Image, std::nullopt), forward_plan::Action::Skip},
        {"planted local file", with(FsMsgType::Doc, QStringLiteral("file:///etc/passwd")),
         forward_plan::Action::Skip},
        {"web address", with(FsMsgType::Video, QStringLiteral("https://x.example/v.mp4")),
         forward_plan::Action::Skip},
        {"location", with(FsMsgType::Location, std::nullopt), forward_plan::Action::Skip},
        {"system", with(FsMsgType::System, std::nullopt, QStringLiteral("joined")),
         forward_plan::Action::Skip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forward_plan::actionFor(c.m, storage), c.action);
    }
}

TEST(ForwardPlan, TextsOfTheFrame) {
    // The arguments are the selected messages, the skipped ones and the chats. The forwarded
    // number is the difference, 3 - 1 = 2, and is counted once, not per chat.
    EXPECT_EQ(forward_plan::report(3, 1, 2),
              QStringLiteral("Forwarded 2 message(s) to 2 chat(s) (1 skipped)"));
    EXPECT_EQ(forward_plan::report(1, 1, 1),
              QStringLiteral("Forwarded 0 message(s) to 1 chat(s) (1 skipped)"));
    // The bracket is left out when nothing was skipped.
    EXPECT_EQ(forward_plan::report(2, 0, 1), QStringLiteral("Forwarded 2 message(s) to 1 chat(s)"));
    // The flag decides which number is used: while choosing chats it is the count of chosen chats,
    // otherwise the count of messages.
    EXPECT_EQ(forward_plan::title(true, 0, 3), QStringLiteral("Select chats"));
    EXPECT_EQ(forward_plan::title(true, 2, 3), QStringLiteral("2 selected"));
    EXPECT_EQ(forward_plan::title(false, 0, 3), QStringLiteral("Forward 3 message(s)"));
    EXPECT_EQ(forward_plan::buttonLabel(false, 0), QStringLiteral("Forward to 0"));
    EXPECT_EQ(forward_plan::buttonLabel(true, 2), QStringLiteral("Forwarding…"));
}

// --- share

TEST(SharePlan, MimeTypeGivesTheMessageType) {
    // The part before the slash decides the type, in any case, and the stored form is lower case.
    // DICOM files are shared as documents here, although messages have a type of their own for
    // them. A missing type becomes a document stored as "application/octet-stream".
    const struct {
        std::optional<QString> mime;
        FsMsgType type;
        const char* stored;
    } cases[] = {
        {QStringLiteral("image/jpeg"), FsMsgType::Image, "image/jpeg"},
        {QStringLiteral("IMAGE/PNG"), FsMsgType::Image, "image/png"},
        {QStringLiteral("video/mp4"), FsMsgType::Video, "video/mp4"},
        {QStringLiteral("audio/mpeg"), FsMsgType::Audio, "audio/mpeg"},
        {QStringLiteral("application/pdf"), FsMsgType::Doc, "application/pdf"},
        {QStringLiteral("application/dicom"), FsMsgType::Doc, "application/dicom"},
        {std::nullopt, FsMsgType::Doc, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(share_plan::messageType(c.mime), c.type);
        EXPECT_EQ(share_plan::storedMimeType(c.mime), QString::fromLatin1(c.stored));
    }
    EXPECT_TRUE(share_plan::allImages(
        {{"/a", "a", QStringLiteral("image/png")}, {"/b", "b", QStringLiteral("Image/JPEG")}}));
    EXPECT_FALSE(share_plan::allImages({{"/a", "a", QStringLiteral("image/png")},
                                        {"/b", "b", QStringLiteral("application/pdf")}}));
    // An empty list does not count as "all images", so a caller needs no separate check for having
    // nothing to share.
    EXPECT_FALSE(share_plan::allImages({}));
    // The argument is the number of shared pictures. One is posted, so 3 leaves 2 skipped, and a
    // single picture gets the short text.
    EXPECT_EQ(share_plan::postedText(3),
              QStringLiteral(
                  "Posted to your Status (the other 2 were skipped — Status takes one image)"));
    EXPECT_EQ(share_plan::postedText(1), QStringLiteral("Posted to your Status"));
    EXPECT_EQ(share_plan::sharingText(2, 3), QStringLiteral("Sharing 2 file(s) to 3 chats…"));
}

// A status picture goes out as a JPEG decoded and encoded again: whatever the file held
// besides the pixels stays behind, and a file that is no picture is refused.
TEST(SharePlan, StatusPicturesAreEncodedAgain) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The text must be set before save(), which writes it into the PNG beside the pixels.
    image.setText(QStringLiteral("GPS"), QStringLiteral("12.97,77.59"));
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // Proves that the marker really is in the input; otherwise its absence from the JPEG would
    // show nothing.
    ASSERT_TRUE(png.contains("12.97,77.59"));

    const QByteArray jpeg = ShareTargetState::reencodeAsJpeg(png);
    // FF D8 are the two bytes every JPEG starts with.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_FALSE(jpeg.contains("12.97,77.59"));
    // QBuffer accepts only a non-const pointer, hence the cast; the reader just reads from it.
    QBuffer in(const_cast<QByteArray*>(&jpeg));
    EXPECT_EQ(QImageReader(&in).size(), QSize(40, 30));
    // The input starts like a PDF and cannot be decoded, so an error is thrown instead of bytes
    // being returned.
    EXPECT_THROW((void)ShareTargetState::reencodeAsJpeg("%PDF-1.7 not a picture"),
                 base::ArgumentError);
}

// --- starred

TEST(StarredTexts, MergedNewestFirstAcrossChats) {
    // The times alternate between the chats (1 s and 3 s in "a", 2 s and 4 s in "b") and each list
    // starts with its oldest. Joining the lists one after the other cannot give the expected
    // order; they have to be sorted together.
    FsMessage a1 = message("a1", "x", QStringLiteral("a1"), kT0 + 1s);
    FsMessage a3 = message("a3", "x", QStringLiteral("a3"), kT0 + 3s);
    FsMessage b2 = message("b2", "x", QStringLiteral("b2"), kT0 + 2s);
    FsMessage b4 = message("b4", "x", QStringLiteral("b4"), kT0 + 4s);
    a1.chatId = a3.chatId = QStringLiteral("a");
    b2.chatId = b4.chatId = QStringLiteral("b");
    EXPECT_EQ(idsOf(starred_texts::merged({{"a", {a1, a3}}, {"b", {b2, b4}}})),
              (QStringList{"b4", "a3", "b2", "a1"}));
    EXPECT_TRUE(starred_texts::merged({}).isEmpty());
}

TEST(StarredTexts, AgesPreviewsAndLabels) {
    const struct {
        std::chrono::seconds ago;
        const char* age;
    } ages[] = {{-30s, "now"}, {59s, "now"}, {90s, "1m"}, {23h + 59min, "23h"}, {6 * 24h, "6d"}};
    // Ages are cut down, never rounded up: 90 s gives "1m" and 23 h 59 min gives "23h". A time 30
    // s in the future, as from a clock that runs ahead, counts as "now".
    for (const auto& c : ages) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(starred_texts::age(kT0 - c.ago, kT0), QString::fromLatin1(c.age));
    }
    // At eight days the age is a date instead of a number of days: March 10 less eight days is
    // March 2.
    EXPECT_EQ(starred_texts::age(kT0 - 8 * 24h, kT0), QStringLiteral("Mar 2"));

    // One message is filled in step by step to show the order of choice: the type's own label,
    // then the attachment name, then the body, which replaces both and drops the icon.
    FsMessage doc = message("d", "x", std::nullopt);
    doc.type = FsMsgType::Doc;
    EXPECT_EQ(starred_texts::preview(doc), QStringLiteral("📄 Document"));
    doc.attachmentName = QStringLiteral("labs.pdf");
    EXPECT_EQ(starred_texts::preview(doc), QStringLiteral("📄 labs.pdf"));
    doc.body = QStringLiteral("see page 2");
    EXPECT_EQ(starred_texts::preview(doc), QStringLiteral("see page 2"));
    FsMessage scan = message("s", "x", std::nullopt);
    scan.type = FsMsgType::Dicom;
    EXPECT_EQ(starred_texts::preview(scan), QStringLiteral("🩻 DICOM"));

    // An ellipsis stands for a sender with no user record. That differs from a user whose names
    // are both empty, who is shown as a bare "@".
    EXPECT_EQ(starred_texts::senderLabel(std::nullopt), QStringLiteral("…"));
    EXPECT_EQ(starred_texts::senderLabel(user("u", "", "")), QStringLiteral("@"));
    EXPECT_EQ(starred_texts::senderLabel(user("u", "rs", "")), QStringLiteral("@rs"));
    EXPECT_EQ(starred_texts::senderLabel(user("u", "rs", "Ravi")), QStringLiteral("Ravi"));
    // Neither chat has a title, so its label comes from the type alone; with no chat at all it is
    // plain "Chat".
    FsChat self;
    self.type = FsChatType::Self;
    FsChat group;
    group.type = FsChatType::Group;
    EXPECT_EQ(starred_texts::chatLabel(std::nullopt), QStringLiteral("Chat"));
    EXPECT_EQ(starred_texts::chatLabel(self), QStringLiteral("Saved Messages"));
    EXPECT_EQ(starred_texts::chatLabel(group), QStringLiteral("Group"));
}
