/*
 * Checks the deployment settings from three sides: what a default-built Deployment carries, what a
 * test's own JSON gives once it is provided through the environment, and which JSON fromJson
 * refuses. The default values are read from a plain object, while the provided ones are read
 * through Deployment::instance(), as the program's code would find them.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "backend/deployment.h"
#include "base/environment.h"
#include "base/errors.h"

using backend::Deployment;

namespace {

TEST(Deployment, TheShippedSettings) {
    const Deployment d;
    EXPECT_EQ(d.functionsRegion(), "asia-south1");
    EXPECT_TRUE(d.testAccounts().isEmpty());
    EXPECT_EQ(d.localBackendFolder(), QDir::homePath() + "/.zelqo-local-backend");
    EXPECT_FALSE(d.webClientHost().isEmpty());
    EXPECT_EQ(d.webClientUrl(), "https://" + d.webClientHost());
    EXPECT_FALSE(d.specialtyName().isEmpty());
    EXPECT_FALSE(d.contactEmail().isEmpty());
    EXPECT_FALSE(d.installPageUrl().isEmpty());
    EXPECT_FALSE(d.backendOptions().projectId.isEmpty());
    // The embedded backend signs room identities with its own key.
    EXPECT_TRUE(d.roomIdentityKey().isEmpty());
}

TEST(Deployment, TestsProvideTheirOwnThroughTheEnvironment) {
    base::Environment env;
    auto mine = std::make_shared<Deployment>(Deployment::fromJson(R"({
        "functionsRegion": "asia-south1",
        "testAccounts": [{"label": "Reviewer", "isoCode": "IN", "dialCode": "91", "number": "9000000001", "code": "042042"}],
        "localBackend": {"folder": "/tmp/somewhere/../backend"},
        "rooms": {"identityKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}
    })"));
    env.provide<Deployment>(mine);
    const Deployment& d = Deployment::instance();
    // Compares addresses, not contents: instance() must hand out the very object that was
    // provided.
    EXPECT_EQ(&d, mine.get());
    ASSERT_EQ(d.testAccounts().size(), 1);
    // The lookup key is a plus sign, then dialCode, then number: "91" and "9000000001" make
    // "+919000000001".
    EXPECT_EQ(d.testAccountFor("+919000000001")->code, "042042");
    // Matched exactly: no normalisation.
    EXPECT_FALSE(d.testAccountFor("919000000001"));
    EXPECT_FALSE(d.testAccountFor("+91 9000000001"));
    // The folder comes back cleaned: "somewhere/.." cancels out of the path.
    EXPECT_EQ(d.localBackendFolder(), "/tmp/backend");
    // Stops here on a wrong length, since at(31) below needs 32 bytes.
    ASSERT_EQ(d.roomIdentityKey().size(), 32);
    EXPECT_EQ(d.roomIdentityKey().at(31), char(31));
}

TEST(Deployment, MalformedSettingsAreRefused) {
    EXPECT_THROW(Deployment::fromJson("not json"), base::ArgumentError);
    EXPECT_THROW(Deployment::fromJson(R"({"rooms": {"identityKey": "c2hvcnQ="}})"),
                 base::ArgumentError);
    EXPECT_THROW(Deployment::fromJson(
                     R"({"testAccounts": [{"dialCode": "91", "number": "9", "code": "12345"}]})"),
                 base::ArgumentError);
}

}  // namespace
