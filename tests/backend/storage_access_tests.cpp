/*
 * Runs a table of storage calls under each role in turn and compares the outcome with the one
 * listed for that role, then tests the size limits and URL tokens as a single signed-in member.
 * The first fixture writes the chat, meeting, block and story documents, and stores the objects
 * only after them, because an upload is judged against those documents. A table case then switches
 * the backend's identity, performs one row and reads its outcome as a string. The limit tests
 * build up stored bytes step by step, so their statements depend on the order they stand in.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_storage.h"
#include "backend/local/sqlite.h"
#include "backend/local/storage_rules.h"
#include "backend/storage.h"
#include "hostile_support.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::TestEnvironment;

// Storage as a modified client speaks to it: each identity reads, uploads and deletes objects
// of every place, and each place follows the document it belongs to.
namespace storage_access {

using namespace hostile;
using Who = Role;

using StorageOp = std::function<void(Storage&, const QString& me)>;

// The data is discarded because only success or the thrown error matters to a row. The limit of 1
// << 20 is 1,048,576 bytes, far above the few bytes the fixture stores, so a refusal here comes
// from the rules and not from the size.
void read(Storage& s, const QString& path) {
    (void)await(s.getData(path, 1 << 20));
}
// Waiting on the task's result is what makes a refusal surface: putData hands back a task, and the
// error arrives when its result is awaited. Callers may therefore rely on the object being stored
// once this returns.
void upload(Storage& s, const QString& path, const QByteArray& bytes = "bytes") {
    (void)await(s.putData(path, bytes, {})->result());
}

// One operation with its expected outcome for each role. The answers are indexed by the role's
// number, so their order must stay that of the role enumeration; a swapped pair would test the
// wrong identity without failing to compile.
struct Row {
    const char* name;
    StorageOp op;
    // The answer for anonymous, unverified, outsider, member, blocked, admin, host.
    Answers expected;
};

// Stands for an operation that ran to its end without an error. In a row of two steps, such as an
// upload followed by a delete, the first step that throws decides the outcome, so this value means
// both passed.
constexpr char Y[] = "ok";
constexpr char N[] = "permission-denied";
// Expected only where the role may read the place but the object is absent. A role without access
// gets the permission answer for the same path, so it can't learn whether the object exists: for
// none.pdf in g1, the member sees this code and the outsider does not.
constexpr char M[] = "not-found";

// clang-format off
const Row kRows[] = {
    // Reads follow the document: the chat's members, the meeting's participants.
    {"read a group's attachment", [](Storage& s, const QString&) { read(s, "chat_attachments/g1/a.pdf"); }, {N, N, N, Y, Y, Y, N}},
    {"read a group's office preview", [](Storage& s, const QString&) { read(s, "chats/g1/previews/m1.pdf"); }, {N, N, N, Y, Y, Y, N}},
    {"read a missing attachment of the group", [](Storage& s, const QString&) { read(s, "chat_attachments/g1/none.pdf"); }, {N, N, N, M, M, M, N}},
    {"read a direct chat's attachment", [](Storage& s, const QString&) { read(s, "chat_attachments/d1/x.jpg"); }, {N, N, N, N, Y, Y, N}},
    {"read a meeting's deck", [](Storage& s, const QString&) { read(s, "meetings/mt1/presentations/deck.pdf"); }, {N, N, N, Y, N, N, Y}},
    {"read a story picture", [](Storage& s, const QString&) { read(s, "status_media/ada/s1.jpg"); }, {N, N, Y, Y, N, Y, Y}},
    {"read an object outside every place", [](Storage& s, const QString&) { read(s, "misc/x.bin"); }, {N, N, N, N, N, N, N}},
    {"read a missing object of a direct chat", [](Storage& s, const QString&) { read(s, "chat_attachments/d1/none.jpg"); }, {N, N, N, N, M, M, N}},
    {"read the group's photo", [](Storage& s, const QString&) { read(s, "group_avatars/g1.jpg"); }, {N, N, N, Y, Y, Y, N}},
    {"read a member's profile photo", [](Storage& s, const QString&) { read(s, "avatars/ada/64.jpg"); }, {N, N, Y, Y, N, Y, Y}},
    {"read own profile photo", [](Storage& s, const QString& me) { upload(s, "avatars/" + me + ".jpg"); read(s, "avatars/" + me + ".jpg"); }, {N, Y, Y, Y, Y, Y, Y}},
    {"metadata of a group's attachment", [](Storage& s, const QString&) { (void)await(s.getMetadata("chat_attachments/g1/a.pdf")); }, {N, N, N, Y, Y, Y, N}},
    {"URL of a group's attachment", [](Storage& s, const QString&) { (void)await(s.downloadUrl("chat_attachments/g1/a.pdf")); }, {N, N, N, Y, Y, Y, N}},
    // Uploads go only where the caller writes the document.
    {"upload into a group", [](Storage& s, const QString&) { upload(s, "chat_attachments/g1/new.pdf"); }, {N, N, N, Y, Y, Y, N}},
    {"upload into a direct chat whose peer blocked the caller", [](Storage& s, const QString&) { upload(s, "chat_attachments/d1/new.jpg"); }, {N, N, N, N, N, Y, N}},
    {"upload a preview of the group", [](Storage& s, const QString&) { upload(s, "chats/g1/previews/m2.pdf"); }, {N, N, N, N, N, N, N}},
    {"upload a deck to the meeting", [](Storage& s, const QString&) { upload(s, "meetings/mt1/presentations/new.pdf"); }, {N, N, N, Y, N, N, Y}},
    {"upload own profile photo", [](Storage& s, const QString& me) { upload(s, "avatars/" + me + ".jpg"); }, {N, Y, Y, Y, Y, Y, Y}},
    {"upload into another's avatar folder", [](Storage& s, const QString&) { upload(s, "avatars/ada/64.jpg"); }, {N, N, N, N, N, Y, N}},
    {"upload own story picture", [](Storage& s, const QString& me) { upload(s, "status_media/" + me + "/s9.jpg"); }, {N, N, Y, Y, Y, Y, Y}},
    {"upload the group's photo", [](Storage& s, const QString&) { upload(s, "group_avatars/g1.jpg"); }, {N, N, N, N, N, Y, N}},
    {"upload outside every place", [](Storage& s, const QString&) { upload(s, "misc/mine.bin"); }, {N, N, N, N, N, N, N}},
    {"upload outside every place, in one's own name", [](Storage& s, const QString& me) { upload(s, "users/" + me + "/x.bin"); }, {N, N, N, N, N, N, N}},
    {"upload into another's story pictures", [](Storage& s, const QString&) { upload(s, "status_media/ada/s9.jpg"); }, {N, N, N, N, N, Y, N}},
    {"upload below a chat's attachments", [](Storage& s, const QString&) { upload(s, "chat_attachments/g1/sub/x.pdf"); }, {N, N, N, N, N, N, N}},
    // Replacing or deleting: whoever stored it.
    {"replace another member's attachment", [](Storage& s, const QString&) { upload(s, "chat_attachments/g1/a.pdf", "evil"); }, {N, N, N, N, N, Y, N}},
    {"delete another member's attachment", [](Storage& s, const QString&) { await(s.deleteObject("chat_attachments/g1/a.pdf")); }, {N, N, N, N, N, Y, N}},
    {"delete the office preview", [](Storage& s, const QString&) { await(s.deleteObject("chats/g1/previews/m1.pdf")); }, {N, N, N, N, N, N, N}},
    {"delete own story picture", [](Storage& s, const QString& me) { upload(s, "status_media/" + me + "/s9.jpg"); await(s.deleteObject("status_media/" + me + "/s9.jpg")); }, {N, N, Y, Y, Y, Y, Y}},
    {"delete another's profile photo", [](Storage& s, const QString&) { await(s.deleteObject("avatars/ada/64.jpg")); }, {N, N, N, N, N, Y, N}},
    {"delete the group's photo", [](Storage& s, const QString&) { await(s.deleteObject("group_avatars/g1.jpg")); }, {N, N, N, N, N, Y, N}},
    {"delete the meeting's deck", [](Storage& s, const QString&) { await(s.deleteObject("meetings/mt1/presentations/deck.pdf")); }, {N, N, N, N, N, N, Y}},
};
// clang-format on

class StorageAccessTest : public ::testing::TestWithParam<std::tuple<Row, Who>> {
protected:
    void SetUp() override {
        auto s = t.scope();
        Firestore& a = t.admin();
        // The loop starts at the unverified role, so the anonymous one gets no user document. The
        // verified field is false for the unverified role alone, which separates it from the
        // outsider, who is verified but belongs to no chat or meeting.
        for (int w = kUnverified; w < kRoleCount; ++w) {
            await(a.doc(QStringLiteral("users/") + roleUid(w))
                      .set({{"phoneE164", rolePhone(w)}, {"verified", w != kUnverified}}));
        }
        // The block between ada and bert, written below, has no effect in this group: the blocked
        // column of its attachment rows equals the member column.
        await(a.doc("chats/g1")
                  .set({{"type", "group"},
                        {"createdBy", "ada"},
                        {"memberIds", QStringList{"ada", "mia", "bert"}}}));
        // The role is kept in a document of its own beside the memberIds list. Only ada is an
        // admin here, which is why replacing or deleting the group's photo succeeds in one column
        // alone.
        await(a.doc("chats/g1/members/ada").set({{"role", "admin"}}));
        await(a.doc("chats/g1/members/mia").set({{"role", "member"}}));
        await(a.doc("chats/g1/members/bert").set({{"role", "member"}}));
        // Mia is left out of this chat, so the member role is refused here although it may read
        // g1.
        await(a.doc("chats/d1")
                  .set({{"type", "direct"},
                        {"createdBy", "ada"},
                        {"memberIds", QStringList{"ada", "bert"}}}));
        // The block lies under the user who blocks, so this is ada blocking bert. He can still
        // read what the direct chat d1 holds, but can't upload to it, and ada's story pictures and
        // profile photo are refused to him.
        await(a.doc("users/ada/blocked/bert").set({{"blockedAt", Timestamp{1, 0}}}));
        // Ada is not a participant, so being admin of g1 gives her nothing in this meeting. Mia
        // may add a deck of her own as a participant, but deleting the one hal stored is refused
        // to her.
        await(a.doc("meetings/mt1")
                  .set({{"hostId", "hal"},
                        {"mode", "interactive"},
                        {"memberIds", QStringList{"hal", "mia"}},
                        {"status", "live"}}));
        // The document's id matches the file name s1.jpg of the picture stored below. The audience
        // is everyone, yet the table still expects a refusal for the anonymous, unverified and
        // blocked roles.
        await(a.doc("statuses/s1").set({{"authorId", "ada"}, {"audienceMode", "everyone"}}));
        // The identity that stores an object becomes its owner, and the replace and delete rows
        // depend on that: ada must own the chat files and pictures, and hal the deck.
        storeAs("ada", "chat_attachments/g1/a.pdf");
        storeAs("ada", "chat_attachments/d1/x.jpg");
        storeAs("ada", "status_media/ada/s1.jpg");
        storeAs("ada", "avatars/ada/64.jpg");
        storeAs("ada", "group_avatars/g1.jpg");
        storeAs("hal", "meetings/mt1/presentations/deck.pdf");
        // No role in the table may write a preview or an object outside every place, so these two
        // are stored under an identity with the admin flag. That flag belongs to the backend
        // identity and has nothing to do with the admin role inside a group.
        local::Identity backendItself;
        backendItself.admin = true;
        t.backend().setIdentity(backendItself);
        upload(t.backend().storage(), "chats/g1/previews/m1.pdf");
        upload(t.backend().storage(), "misc/x.bin");
    }

    // Leaves the backend under the given identity when it returns. Whatever runs next must set its
    // own, as the test body does before its operation.
    void storeAs(const char* uid, const QString& path) {
        local::Identity who;
        who.uid = QString::fromLatin1(uid);
        t.backend().setIdentity(who);
        upload(t.backend().storage(), path);
    }

    TestEnvironment t;
};

TEST_P(StorageAccessTest, EachIdentityReachesOnlyWhatTheDocumentLetsItReach) {
    const Row& row = std::get<0>(GetParam());
    const Who who = std::get<1>(GetParam());
    auto s = t.scope();
    // Must come before the operation, since SetUp ends with the admin identity in place and every
    // row would otherwise run with its rights.
    t.backend().setIdentity(roleIdentity(who));
    // The role's uid is passed to the row so that "own" paths can be built from it, while the
    // backend judges by the identity set above. The row name and uid are printed on failure
    // because the compared strings alone don't tell which case broke.
    EXPECT_EQ(outcomeOf([&] { row.op(t.backend().storage(), roleUid(who)); }),
              QString::fromLatin1(row.expected[who]))
        << row.name << " as " << kRoleUids[who];
}

// Pairs each row with each role, so a new row needs an answer for every role. Each pair runs on a
// newly built fixture, which keeps a row that deletes or replaces an object from affecting the
// next.
INSTANTIATE_TEST_SUITE_P(Places, StorageAccessTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), everyRole()),
                         roleRowName<Row>);

// A member of "c1", storing attachments there.
class StorageLimitsTest : public ::testing::Test {
protected:
    // Only the signed-in member is listed in the chat, so the bytes counted in these tests are
    // theirs alone.
    void SetUp() override {
        auto s = t.scope();
        me = t.signIn("+919811111111");
        await(t.admin().doc("chats/c1").set({{"type", "group"}, {"memberIds", QStringList{me}}}));
    }
    Storage& storage() { return t.backend().storage(); }

    TestEnvironment t;
    QString me;
};

// A download URL names its object only with the token of its current upload.
TEST_F(StorageLimitsTest, AUrlNamesItsObjectOnlyWithItsOwnToken) {
    auto s = t.scope();
    upload(storage(), "chat_attachments/c1/a.pdf", "first");
    const QString url = await(storage().downloadUrl("chat_attachments/c1/a.pdf"));
    // Stops the test if the fresh URL isn't recognised, because the variants below are cut from it
    // and would then be refused for the wrong reason.
    ASSERT_EQ(storage().objectPathFromUrl(url), QString("chat_attachments/c1/a.pdf"));

    const QString path = QUrl(url).toLocalFile();
    const QString root = t.backend().localStorage().root();
    // The token is the first folder below the storage root. With root "/r" and path
    // "/r/T/chat_attachments/c1/a.pdf", skipping the root and its slash leaves
    // "T/chat_attachments/c1/a.pdf", whose first section is "T".
    const QString token = path.mid(root.size() + 1).section(u'/', 0, 0);
    // The made-up token keeps the length of the real one, so only its value is wrong. The third
    // variant keeps a.pdf's valid token but names b.pdf, which shows that a token is tied to its
    // object.
    const struct {
        const char* name;
        QString url;
    } others[] = {
        {"a token made up", QString(url).replace(token, QString(token.size(), u'a'))},
        {"no token", QUrl::fromLocalFile(root + "/chat_attachments/c1/a.pdf").toString()},
        {"another object's token", QString(url).replace("a.pdf", "b.pdf")},
    };
    // The second object has to exist, or its URL would be refused merely because nothing is stored
    // under that name.
    upload(storage(), "chat_attachments/c1/b.pdf", "other");
    for (const auto& other : others)
        EXPECT_EQ(storage().objectPathFromUrl(other.url), std::nullopt) << other.name;
    // The URL of an upload that was replaced names nothing any more.
    upload(storage(), "chat_attachments/c1/a.pdf", "second");
    EXPECT_EQ(storage().objectPathFromUrl(url), std::nullopt);
}

// Each place has its cap, above which nothing is copied; a member's objects together have
// a quota, counted at the start and again at the end of an upload.
TEST_F(StorageLimitsTest, UploadsStayWithinThePlacesCapAndTheMembersQuota) {
    auto s = t.scope();
    using local::storage_rules::Place;
    const qint64 photoCap = local::storage_rules::maxBytes(Place::Avatar);
    const QString avatar = "avatars/" + me + ".jpg";
    // One byte above the cap is refused, and the metadata lookup that follows shows that no object
    // was left behind. Exactly the cap is then accepted, so the limit is inclusive, and those
    // photoCap bytes count towards the quota sums below.
    EXPECT_EQ(outcomeOf([&] { upload(storage(), avatar, QByteArray(photoCap + 1, 'x')); }), N);
    EXPECT_EQ(outcomeOf([&] { await(storage().getMetadata(avatar)); }), M);
    EXPECT_EQ(outcomeOf([&] { upload(storage(), avatar, QByteArray(photoCap, 'x')); }), Y);
    // A deck above what a presenter may show is refused before a byte is copied.
    await(t.admin()
              .doc("meetings/mt")
              .set({{"hostId", me}, {"memberIds", QStringList{me}}, {"status", "live"}}));
    const qint64 deckCap = local::storage_rules::maxBytes(Place::MeetingDeck);
    std::shared_ptr<UploadTask> deck =
        storage().putData("meetings/mt/presentations/big.pdf", QByteArray(deckCap + 1, 'x'), {});
    bool progressed = false;
    // Registered before the result is awaited, so a copied chunk would be noticed. The flag
    // staying false shows that the refusal came before any progress was reported.
    deck->onProgress([&](const UploadProgress&) { progressed = true; });
    EXPECT_EQ(outcomeOf([&] { (void)await(deck->result()); }), N);
    EXPECT_FALSE(progressed);

    // The member already stores all but 10 bytes of the quota (a row as earlier uploads leave).
    local::Database& db = t.backend().engine().database();
    // Writing the row directly fills the quota without storing a file of that size. With the
    // avatar's photoCap bytes already counted, the total becomes photoCap + (quota - photoCap -
    // 10), that is quota - 10.
    db.cached(
          "INSERT INTO storage_objects(path, token, owner, size, updated_us) VALUES(?1, ?2, "
          "?3, ?4, 0)")
        .bind(1, QStringLiteral("chat_attachments/c1/earlier.bin"))
        .bind(2, QStringLiteral("t0"))
        .bind(3, me)
        .bind(4, local::storage_rules::kQuotaBytes - photoCap - 10)
        .exec();
    // Eleven bytes would bring the total to quota + 1, so the upload fails with the quota's own
    // code and not with a permission error.
    EXPECT_EQ(
        outcomeOf([&] { upload(storage(), "chat_attachments/c1/c.bin", QByteArray(11, 'x')); }),
        "resource-exhausted");
    // Replacing one's own object counts it once.
    EXPECT_EQ(outcomeOf([&] { upload(storage(), avatar, QByteArray(photoCap, 'y')); }), Y);
    // Ten bytes reach the quota exactly and are accepted. This also proves the avatar's
    // replacement wasn't added on top of the old one, as no room would be left then.
    EXPECT_EQ(
        outcomeOf([&] { upload(storage(), "chat_attachments/c1/c.bin", QByteArray(10, 'x')); }), Y);
    // Two uploads that each fit at their start do not both end.
    db.cached("UPDATE storage_objects SET size = size - 100 WHERE path = ?1")
        .bind(1, QStringLiteral("chat_attachments/c1/earlier.bin"))
        .exec();
    // Taking 100 bytes off the earlier row leaves room for 100. Either upload of 60 fits alone,
    // but the two need 120.
    const QByteArray sixty(60, 'z');
    // Both uploads are started before either is awaited, so neither sees the other's bytes at its
    // start. Awaiting the first before starting the second would test only the opening check.
    std::shared_ptr<UploadTask> first = storage().putData("chat_attachments/c1/d.bin", sixty, {});
    std::shared_ptr<UploadTask> second = storage().putData("chat_attachments/c1/e.bin", sixty, {});
    EXPECT_EQ(outcomeOf([&] { (void)await(first->result()); }), Y);
    // The first has brought the total to quota - 40, so this one would end at quota + 20 and is
    // refused by the closing check.
    EXPECT_EQ(outcomeOf([&] { (void)await(second->result()); }), "resource-exhausted");
    // The backend's own renditions count against nobody.
    local::Identity backendItself;
    backendItself.admin = true;
    t.backend().setIdentity(backendItself);
    // The member has 40 bytes left at this point, so a preview of 100 bytes charged to them would
    // be refused.
    EXPECT_EQ(
        outcomeOf([&] { upload(storage(), "chats/c1/previews/p.pdf", QByteArray(100, 'p')); }), Y);
}

}  // namespace storage_access
