/*
 * Checks that document paths are built from ids, with a bad id giving an invalid reference, and
 * that typed field reads tell a missing value from one of the wrong kind.
 */
#include <gtest/gtest.h>

#include "core/firestore/field_reader.h"
#include "core/firestore/firestore_paths.h"
#include "testing/test_environment.h"

TEST(FirestorePaths, BuildsThePathsAndRefusesBadIds) {
    testing_support::TestEnvironment t;
    EXPECT_EQ(
        FirestorePaths::current().chatMessage(QStringLiteral("c1"), QStringLiteral("m1")).path(),
        QStringLiteral("chats/c1/messages/m1"));
    // The username is put in lower case, so DrAsha and drasha name one document.
    EXPECT_EQ(FirestorePaths::current().username(QStringLiteral("DrAsha")).path(),
              QStringLiteral("usernames/drasha"));
    EXPECT_EQ(
        FirestorePaths::current().chatTypingUser(QStringLiteral("c1"), QStringLiteral("u")).path(),
        QStringLiteral("chats/c1/typing/u"));
    // A refusal is an invalid reference, not an exception. The slash in these ids would add a
    // segment to the path.
    EXPECT_FALSE(FirestorePaths::current().user(QStringLiteral("../x")).isValid());
    EXPECT_FALSE(FirestorePaths::current().chat(QStringLiteral("a/b")).isValid());
    EXPECT_FALSE(FirestorePaths::isValidId(QString()));
}

TEST(FieldReader, AbsentReadsAsDefaultAndAnotherKindFails) {
    const backend::Fields data{
        {"name", "Asha"}, {"n", 2.7}, {"flag", backend::Value()}, {"list", QStringList{"a"}}};
    FieldReader r(data, QStringLiteral("users/u1"));
    EXPECT_EQ(r.string(QStringLiteral("name")), QStringLiteral("Asha"));
    EXPECT_EQ(r.string(QStringLiteral("missing"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(r.boolean(QStringLiteral("flag")));  // null reads as absent
    // The fraction is cut off, so 2.7 gives 2 and not 3. Plain integer() refuses the same value
    // below.
    EXPECT_EQ(r.integerFromNumber(QStringLiteral("n")), 2);
    EXPECT_EQ(r.stringList(QStringLiteral("list")), QStringList{QStringLiteral("a")});
    EXPECT_THROW((void)r.string(QStringLiteral("n")), RecordFormatError);
    EXPECT_THROW((void)r.integer(QStringLiteral("n")), RecordFormatError);
    // The lenient read gives no value where string() throws.
    EXPECT_EQ(r.lenientString(QStringLiteral("n")), std::nullopt);
}
