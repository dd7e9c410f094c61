/*
 * Exercises stories from posting to viewing: text and image posts, the feed of active stories, the
 * audience each story carries, and who may change what. The fixture signs in several members on
 * one backend, and a scope guard decides whose services StatusesRepo::instance() and
 * FirestorePaths::current() refer to, so a guard must be alive around such calls. Stories by
 * people without a client of their own are written directly with storyBy. Phone numbers and the
 * phone book come from a fake for each member, which also counts profile reads. Streams deliver
 * only after pump has run.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>

#include "backend/auth.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/rules.h"
#include "backend/storage.h"
#include "base/errors.h"
#include "core/calls_meetings_support.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/statuses_repo.h"
#include "testing/test_environment.h"

using backend::Fields;
using namespace calls_testing;

namespace {

// The privacy setting, profile phone numbers and phone book, as a test sets them.
class FakeStatusSources final : public StatusSources {
public:
    // Copied out each time it is asked for, so a change made between two posts affects the later
    // one only.
    StatusAudience current;
    QHash<QString, std::optional<QString>> phones;  // missing: the profile read fails
    QHash<QString, QString> phoneBook;
    // Counts failed reads as well, because the increment comes before the throw. The feed test
    // uses it to show that authors are remembered.
    int phoneReads = 0;

    [[nodiscard]] StatusAudience audience() const override { return current; }
    QCoro::Task<std::optional<QString>> phoneOf(QString uid) override {
        ++phoneReads;
        // Keeps two situations apart: a profile that cannot be read throws, while a profile
        // without a number returns no value.
        if (!phones.contains(uid))
            throw backend::BackendError(QStringLiteral("unavailable"), QStringLiteral("offline"));
        co_return phones.value(uid);
    }
    // No value means the number is not in the phone book, which is how an author turns out not to
    // be a contact.
    [[nodiscard]] std::optional<QString> nameFor(const QString& phone) const override {
        if (!phoneBook.contains(phone)) return std::nullopt;
        return phoneBook.value(phone);
    }
};

class StatusesTest : public calls_testing::ThreeMembers {
protected:
    // The sources must be registered before a member signs in, and each member gets a separate
    // one, so alice's contacts do not affect what bob sees. The cast makes the pointer match the
    // interface type it is registered under.
    void beforeSignIn() override {
        for (auto [member, sources] :
             {std::pair{&alice, aliceSources}, std::pair{&bob, bobSources}}) {
            member->env().provide<StatusSources>(std::static_pointer_cast<StatusSources>(sources));
        }
    }

    // Enters alice's scope for the length of the call, so it also works while bob's scope is
    // active, and reads through the admin handle instead of the member's own.
    Fields stored(const QString& id) {
        auto s = alice.scope();
        return await(alice.backend().adminFirestore().doc(QStringLiteral("statuses/") + id).get())
            .data();
    }
    // A story by someone else, as their client writes it.
    void storyBy(const QString& id, const QString& author, const Fields& extra = {},
                 base::Millis expiresIn = 12h) {
        // The body repeats the id, so a test can recognise a story in the feed by its text. No
        // audience fields are set unless a caller passes them.
        Fields data{{"authorId", author},
                    {"type", "text"},
                    {"body", id},
                    {"viewedBy", QStringList{}},
                    {"createdAt", alice.clock().now()},
                    {"expiresAt", alice.clock().now() + expiresIn}};
        // Runs after the defaults are in place, so an extra field can also replace one of them.
        // The test with the malformed story uses this to store a string under "viewedBy".
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) data.insert(it.key(), it.value());
        calls_testing::adminSet(alice.backend(), QStringLiteral("statuses/") + id, data);
    }
    // Keeps the order of the list. A story without a body shows up as an empty string, so the
    // count still matches.
    static QStringList bodies(const QList<FsStatus>& list) {
        QStringList out;
        for (const FsStatus& s : list) out << s.body.value_or(QString());
        return out;
    }

    std::shared_ptr<FakeStatusSources> aliceSources = std::make_shared<FakeStatusSources>();
    std::shared_ptr<FakeStatusSources> bobSources = std::make_shared<FakeStatusSources>();
};

TEST_F(StatusesTest, ATextStoryCarriesItsAudienceAndLastsADay) {
    auto s = alice.scope();
    const FsStatus plain =
        await(StatusesRepo::instance().postText(0xFF007061u, QStringLiteral("On call tonight")));
    const Fields doc = stored(plain.id);
    EXPECT_EQ(doc.value("authorId"), backend::Value(aliceUid));
    EXPECT_EQ(doc.value("type"), backend::Value("text"));
    EXPECT_EQ(doc.value("body"), backend::Value("On call tonight"));
    // The colour has its top bit set, so it does not fit a signed 32-bit integer. Stored as a
    // 64-bit value it stays positive.
    EXPECT_EQ(doc.value("bgColor"), backend::Value(qint64(0xFF007061u)));
    EXPECT_EQ(doc.value("viewedBy"), backend::Value(QStringList{}));
    // Exact equality is possible because both times derive from one reading of the clock or from a
    // clock that stood still.
    EXPECT_EQ(doc.value("expiresAt").asTimestamp()->toDateTime() -
                  doc.value("createdAt").asTimestamp()->toDateTime(),
              base::Micros(24h));
    // With the default setting only the mode is written. The two lists are left out, not stored
    // empty.
    EXPECT_EQ(doc.value("audienceMode"), backend::Value("contacts"));
    EXPECT_FALSE(doc.contains("audienceExcept"));
    EXPECT_FALSE(doc.contains("audienceOnly"));
    EXPECT_FALSE(doc.contains("mediaUrl"));

    // Mode, exceptions and exclusive list, in that order. The story is stamped with the setting as
    // it is when posted.
    aliceSources->current = {QStringLiteral("contacts_except"), {bobUid}, {}};
    const FsStatus guarded =
        await(StatusesRepo::instance().postText(0xFF000000u, QStringLiteral("x")));
    EXPECT_EQ(stored(guarded.id).value("audienceExcept"), backend::Value(QStringList{bobUid}));
    EXPECT_EQ(stored(guarded.id).value("audienceMode"), backend::Value("contacts_except"));
    // The record that posting returns equals the one read back from the store, so a caller can
    // show it without fetching it again.
    EXPECT_EQ(FsStatus::fromDoc(await(FirestorePaths::current().status(guarded.id).get())),
              guarded);
}

// A picture of any format and size, as a file of the library would hold it.
QByteArray pngOf(int width, int height) {
    // Builds a real, decodable picture in memory. Its PNG format differs from what is stored, so
    // the test can see that a conversion took place.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The store refuses every story, and lets everything else through.
class NoStories final : public backend::local::Rules {
public:
    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        return !(r.path.startsWith("statuses/") && r.access == backend::local::Access::Create);
    }
};

TEST_F(StatusesTest, AnImageStoryUploadsThePictureFirst) {
    auto s = alice.scope();
    // The picture is 3200 by 1000. The longer side is brought down to 1600, a factor of one half,
    // which makes the other side 500.
    const FsStatus bare = await(StatusesRepo::instance().postImage(pngOf(3200, 1000)));
    // The object's name contains the id of the story, so the id has to be settled before the
    // upload although the document is written after it.
    const QString object = QStringLiteral("status_media/%1/%2.jpg").arg(aliceUid, bare.id);
    backend::Storage& storage = alice.backend().storage();
    // Stored as a JPEG of at most 1600 px, whatever was picked.
    const QByteArray stored = await(storage.getData(object, 1 << 22));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(stored, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(1600, 500));
    const backend::UploadMetadata metadata = await(storage.getMetadata(object));
    EXPECT_EQ(metadata.contentType, "image/jpeg");
    EXPECT_EQ(metadata.customMetadata.value("uploaderUid"), aliceUid);
    EXPECT_EQ(metadata.customMetadata.value("statusId"), bare.id);
    // The local byte array named "stored" hides the fixture's method of the same name, hence the
    // explicit this.
    const Fields doc = this->stored(bare.id);
    EXPECT_EQ(doc.value("type"), backend::Value("image"));
    // The document holds a URL, not the object's path. Turning it back into the path shows that it
    // points at this very picture.
    EXPECT_EQ(storage.objectPathFromUrl(doc.value("mediaUrl").toString()), object);
    EXPECT_FALSE(doc.contains("caption"));
    EXPECT_FALSE(doc.contains("body"));

    // A caption that is passed is written even if it has no text, whereas the first story, which
    // was given none, has no such field.
    const FsStatus captioned = await(StatusesRepo::instance().postImage(pngOf(20, 20), QString()));
    EXPECT_EQ(this->stored(captioned.id).value("caption"), backend::Value(""));

    // Bytes that are no image are refused before anything is stored.
    EXPECT_THROW(await(StatusesRepo::instance().postImage(QByteArray("jpeg"))),
                 base::ArgumentError);

    calls_testing::breakUploads(alice.backend());
    EXPECT_THROW(await(StatusesRepo::instance().postImage(pngOf(20, 20))), backend::BackendError);
    // The two stories are the bare one and the captioned one. Neither the undecodable bytes nor
    // the failed upload left a document behind, so no story points to a missing picture.
    EXPECT_EQ(await(FirestorePaths::current().statuses().get()).size(), 2);
}

TEST_F(StatusesTest, APictureWhoseStoryIsRefusedIsRemoved) {
    auto s = alice.scope();
    // The picture can still be uploaded; it is the document after it that is refused. That leaves
    // an upload without a story, which has to be cleaned up.
    alice.backend().engine().setRules(std::make_shared<NoStories>());
    EXPECT_THROW(await(StatusesRepo::instance().postImage(pngOf(20, 20))), backend::BackendError);
    // Lets any work still pending after the exception finish before the folder is searched.
    pump();
    QDirIterator it(alice.backendFolder(), QStringList{"*.jpg"}, QDir::Files,
                    QDirIterator::Subdirectories);
    // The message is built only when the check fails, and then there is a next file to name.
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
}

TEST_F(StatusesTest, ShowsMineAndThoseOfContactsWhoseAudienceLetsMeIn) {
    // Each author stands for one outcome. Bob, Carol, Cora and Fay are contacts, so only the
    // story's audience decides about them. Dave has a number that is not in the book, Erin has
    // none, and Gil is not entered at all, which makes reading his profile fail.
    aliceSources->phones.insert(QStringLiteral("bob"), QStringLiteral("+15551110001"));
    aliceSources->phones.insert(QStringLiteral("carol"), QStringLiteral("+15551110002"));
    aliceSources->phones.insert(QStringLiteral("cora"), QStringLiteral("+15551110003"));
    aliceSources->phones.insert(QStringLiteral("fay"), QStringLiteral("+15551110004"));
    aliceSources->phones.insert(QStringLiteral("dave"),
                                QStringLiteral("+15559999999"));        // not in my book
    aliceSources->phones.insert(QStringLiteral("erin"), std::nullopt);  // no number
    // The last number is the one Erin adds later. It is in the book from the start, so when she
    // stays hidden afterwards, the phone book is not the reason.
    for (const char* phone :
         {"+15551110001", "+15551110002", "+15551110003", "+15551110004", "+15551110005"}) {
        aliceSources->phoneBook.insert(QString::fromLatin1(phone), QStringLiteral("someone"));
    }
    // Bob's story has no audience fields and is shown to a contact. Carol's list names someone
    // else, Cora's names alice, and Fay's excludes her. One unreadable profile must not keep the
    // other stories from appearing.
    storyBy("bob", "bob");
    storyBy("carol-only-others", "carol",
            {{"audienceMode", "only_share_with"}, {"audienceOnly", QStringList{"x"}}});
    storyBy("cora-only-me", "cora",
            {{"audienceMode", "only_share_with"}, {"audienceOnly", QStringList{aliceUid}}});
    storyBy("fay-except-me", "fay",
            {{"audienceMode", "contacts_except"}, {"audienceExcept", QStringList{aliceUid}}});
    storyBy("dave", "dave");
    storyBy("erin", "erin");
    storyBy("gil-unreadable", "gil");  // the profile read fails

    auto s = alice.scope();
    (void)await(StatusesRepo::instance().postText(1u, QStringLiteral("mine")));
    StreamCapture<QList<FsStatus>> active(StatusesRepo::instance().watchAllActive());
    pump();
    ASSERT_TRUE(active.value());
    // Sorted because this test is about which stories appear, not in which order.
    QStringList shown = bodies(*active.value());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"bob", "cora-only-me", "mine"}));
    const int reads = aliceSources->phoneReads;

    // Erin adds a number: this process keeps her hidden; the authors already seen are not read
    // again.
    aliceSources->phones.insert(QStringLiteral("erin"), QStringLiteral("+15551110005"));
    storyBy("erin-again", "erin");
    pump();
    EXPECT_FALSE(bodies(*active.value()).contains("erin-again"));
    // Erin's missing number and Gil's failed read are both remembered, so the new story causes no
    // further read for either.
    EXPECT_EQ(aliceSources->phoneReads, reads);

    // Drops the repository and what it remembered about authors. The next instance reads Erin's
    // profile afresh and finds the number.
    alice.env().reset<StatusesRepo>();  // as after a restart
    StreamCapture<QList<FsStatus>> restarted(StatusesRepo::instance().watchAllActive());
    pump();
    ASSERT_TRUE(restarted.value());
    EXPECT_TRUE(bodies(*restarted.value()).contains("erin-again"));
}

TEST_F(StatusesTest, StoriesAreActiveForADayAndAtMost200AreConsidered) {
    aliceSources->phones.insert(bobUid, QStringLiteral("+15551110001"));
    aliceSources->phoneBook.insert(QStringLiteral("+15551110001"), QStringLiteral("Bob"));
    {
        // The guard lives until the end of the block, so the story is posted as bob and the code
        // after it no longer runs in his scope.
        auto b = bob.scope();
        (void)await(StatusesRepo::instance().postText(1u, QStringLiteral("fresh")));
    }
    alice.advance(23h);
    {
        auto s = alice.scope();
        StreamCapture<QList<FsStatus>> active(StatusesRepo::instance().watchAllActive());
        pump();
        ASSERT_TRUE(active.value());
        EXPECT_EQ(bodies(*active.value()), QStringList{"fresh"});
    }
    // Together with the 23 hours before, this makes 25, one past the story's lifetime of 24. A new
    // subscription is opened to look at the feed from that time.
    alice.advance(2h);
    auto s = alice.scope();
    StreamCapture<QList<FsStatus>> later(StatusesRepo::instance().watchAllActive());
    pump();
    ASSERT_TRUE(later.value());
    EXPECT_TRUE(later.value()->isEmpty());

    // The stories expire one second apart, s000 after one hour and s249 last. The ids are padded
    // to three digits. With the latest expiry first and a limit of 200, s249 down to s050 remain
    // and the fifty that expire soonest fall out.
    for (int i = 0; i < 250; ++i)
        storyBy(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), bobUid, {}, 1h + i * 1s);
    StreamCapture<QList<FsStatus>> many(StatusesRepo::instance().watchAllActive());
    pump();
    ASSERT_TRUE(many.value());
    ASSERT_EQ(many.value()->size(), 200);
    EXPECT_EQ(many.value()->first().body, QStringLiteral("s249"));  // latest expiry first
    EXPECT_EQ(many.value()->last().body, QStringLiteral("s050"));
}

TEST_F(StatusesTest, ViewersAddOnlyThemselvesAndAuthorsOwnTheRest) {
    // Declared outside the blocks because alice posts it, bob views it, and alice edits it
    // afterwards.
    FsStatus story;
    {
        auto s = alice.scope();
        story = await(StatusesRepo::instance().postText(1u, QStringLiteral("hello")));
    }
    {
        auto b = bob.scope();
        await(StatusesRepo::instance().markViewed(story.id));
        // Viewing twice is accepted and must leave a single entry.
        await(StatusesRepo::instance().markViewed(story.id));
        EXPECT_EQ(stored(story.id).value("viewedBy"), backend::Value(QStringList{bobUid}));
        // Writes straight to the document as bob, bypassing the repository, and returns the error
        // code. This way the rules of the store are tested, not the manners of the client.
        const auto update = [&](const Fields& f) {
            return codeOf([&] { await(FirestorePaths::current().status(story.id).update(f)); });
        };
        // A viewer may neither add someone else nor empty the list, and may not touch any other
        // field.
        EXPECT_EQ(update({{"viewedBy", backend::Value::arrayUnion({QStringLiteral("carol")})}}),
                  "permission-denied");
        EXPECT_EQ(update({{"viewedBy", QStringList{}}}), "permission-denied");
        EXPECT_EQ(update({{"body", "defaced"}}), "permission-denied");
        EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().status(story.id).remove()); }),
                  "permission-denied");
        // Bob tries to create a story in alice's name. The author given has to be the member who
        // is signed in.
        const Fields forged{{"authorId", aliceUid}, {"type", "text"}};
        EXPECT_EQ(codeOf([&] {
                      await(FirestorePaths::current().status(QStringLiteral("forged")).set(forged));
                  }),
                  "permission-denied");
        // A story gone or never posted is one the viewer may not read: nothing tells which.
        EXPECT_EQ(
            codeOf([&] { await(StatusesRepo::instance().markViewed(QStringLiteral("gone"))); }),
            "permission-denied");
    }
    auto s = alice.scope();
    await(StatusesRepo::instance().markViewed(
        story.id));  // the author's own view counts like anyone's
    // The author is appended after bob, so the list shows the order of viewing.
    EXPECT_EQ(stored(story.id).value("viewedBy"), backend::Value(QStringList{bobUid, aliceUid}));
    const Fields edit{{"body", "hello again"}};
    await(FirestorePaths::current().status(story.id).update(edit));
    EXPECT_EQ(stored(story.id).value("body"), backend::Value("hello again"));

    // Signed out: nothing is posted or marked.
    await(alice.backend().auth().signOut());
    // Posting without a member throws, while marking a story as viewed, further down, returns
    // quietly.
    EXPECT_THROW(await(StatusesRepo::instance().postText(1u, QStringLiteral("x"))),
                 base::StateError);
    // These bytes are no picture, yet the error is the one for being signed out. The sign-in is
    // therefore checked before the bytes are.
    EXPECT_THROW(await(StatusesRepo::instance().postImage(QByteArray("x"))), base::StateError);
    await(StatusesRepo::instance().markViewed(story.id));
}

TEST_F(StatusesTest, AStatusWithAFieldOfTheWrongKindIsLeftOut) {
    // A string takes the place of the list of viewers, so this story cannot be read as a valid
    // record.
    storyBy("odd", bobUid, {{"viewedBy", "everyone"}});
    auto s = alice.scope();
    (void)await(StatusesRepo::instance().postText(1u, QStringLiteral("fine")));
    StreamCapture<QList<FsStatus>> active(StatusesRepo::instance().watchAllActive());
    pump();
    // A malformed story must not end the feed with an error, as that would take the readable
    // stories away too.
    EXPECT_FALSE(active.error());
    ASSERT_TRUE(active.value());
    EXPECT_EQ(bodies(*active.value()), QStringList{"fine"});
}

}  // namespace
