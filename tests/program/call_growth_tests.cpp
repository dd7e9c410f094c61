// The built program with three members: a video call between two that a third is added to a
// minute in. Everyone sees everyone's moving picture and hears everyone; the one left last is
// told the call is over or that they are alone, never that the group is still ringing.
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "program_driver.h"
#include "program_steps.h"

using namespace program;

namespace {

// Three members signed up on three instances of their own, all on one backend.
class CallGrowthTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        if (qEnvironmentVariableIsSet("ZELQO_PROGRAM_TEST_KEEP")) {
            root_.setAutoRemove(false);
            std::fprintf(stderr, "call_growth_tests: kept in %s\n", qPrintable(root_.path()));
        }
        home_ = root_.path() + QStringLiteral("/home");
        QDir().mkpath(home_);
        alice_ = std::make_unique<Instance>(QStringLiteral("alice"), home_, root_.path());
        // The others start once the first has made the backend's folder and store.
        ASSERT_TRUE(alice_->waitFor(named(QStringLiteral("mac_link_code")), kScreenMs))
            << alice_->logTail().toStdString();
        bob_ = std::make_unique<Instance>(QStringLiteral("bob"), home_, root_.path());
        carol_ = std::make_unique<Instance>(QStringLiteral("carol"), home_, root_.path());
        ASSERT_NO_FATAL_FAILURE(signUp(*alice_, home_, kAlice));
        ASSERT_NO_FATAL_FAILURE(signUp(*bob_, home_, kBob));
        ASSERT_NO_FATAL_FAILURE(signUp(*carol_, home_, kCarol));
        store_ = std::make_unique<Store>(home_);
        for (const Member* m : {&kAlice, &kBob, &kCarol}) {
            uids_.append(store_->uidOf(m->phone));
            ASSERT_FALSE(uids_.last().isEmpty()) << m->name.toStdString();
        }
    }

    // Whether `app` sees the pictures of both others move and hears both since `from`.
    bool seesAndHearsBoth(const Instance& app, qsizetype from, const QString& one,
                          const QString& other) const {
        return hears(app, one, from) && hears(app, other, from) && movingPictures(app) >= 2;
    }

    QTemporaryDir root_;
    QString home_;
    std::unique_ptr<Instance> alice_;
    std::unique_ptr<Instance> bob_;
    std::unique_ptr<Instance> carol_;
    std::unique_ptr<Store> store_;
    QStringList uids_;
};

}  // namespace

TEST_F(CallGrowthTest, ACallThatGrowsToThreeShowsAndSoundsEveryoneToEveryone) {
    Instance& alice = *alice_;
    Instance& bob = *bob_;
    Instance& carol = *carol_;
    const QString& aliceUid = uids_[0];
    const QString& bobUid = uids_[1];
    const QString& carolUid = uids_[2];

    // Alice rings Bob from their chat; he answers.
    ASSERT_NO_FATAL_FAILURE(openChat(alice, kBob));
    const qsizetype aliceFrom = alice.log().size();
    const qsizetype bobFrom = bob.log().size();
    ASSERT_NO_FATAL_FAILURE(ringAndAnswer(alice, bob));

    // A minute in, Alice adds Carol by her username, and Carol answers.
    waitUntil([] { return false; }, 60000);
    ASSERT_TRUE(alice.clickWhenShown(barButton(QStringLiteral("Add"))))
        << alice.logTail().toStdString();
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Add by username")), kScreenMs));
    ASSERT_TRUE(alice.clickWhenShown(named(QStringLiteral("contact_picker_field"))));
    alice.type(kCarol.username);
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("Find"))));
    ASSERT_TRUE(alice.clickWhenShown(named(QStringLiteral("contact_picker_confirm")), kScreenMs))
        << "Carol was not found" << alice.logTail().toStdString();
    const qsizetype carolFrom = carol.log().size();
    ASSERT_TRUE(carol.clickWhenShown(named(QStringLiteral("accept_button")), kScreenMs))
        << "Carol is not rung" << carol.logTail().toStdString();

    // Each one sees and hears both others, Bob (in the call from before) included. Who was heard
    // before Carol came is not heard anew: the two from before count from the call's start.
    const struct {
        Instance* side;
        qsizetype from;
        QString one;
        QString other;
    } sides[] = {{&alice, aliceFrom, bobUid, carolUid},
                 {&bob, bobFrom, aliceUid, carolUid},
                 {&carol, carolFrom, aliceUid, bobUid}};
    for (const auto& s : sides) {
        EXPECT_TRUE(
            waitUntil([&] { return seesAndHearsBoth(*s.side, s.from, s.one, s.other); }, kMediaMs))
            << s.side->label().toStdString()
            << " does not see and hear both others: " << movingPictures(*s.side)
            << " moving pictures" << s.side->logTail().toStdString();
        EXPECT_FALSE(s.side->shows(QStringLiteral("Connecting…")))
            << s.side->label().toStdString() << " still shows someone connecting";
    }
    ASSERT_FALSE(HasFailure());

    // Bob leaves, then Alice (a group call is left, not ended): Carol is told the call is over,
    // or that she is alone in it.
    ASSERT_TRUE(bob.clickWhenShown(withText(QStringLiteral("Leave"))));
    EXPECT_TRUE(bob.waitGone(named(QStringLiteral("call_room_view")), kScreenMs));
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("Leave"))));
    EXPECT_TRUE(alice.waitGone(named(QStringLiteral("call_room_view")), kScreenMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !carol.find(named(QStringLiteral("call_room_view"))) ||
                   carol.shows(QStringLiteral("You're the only one left on the call.")) ||
                   carol.shows(QStringLiteral("Call ended"));
        },
        kScreenMs))
        << carol.logTail().toStdString();
    EXPECT_FALSE(carol.shows(QStringLiteral("Ringing group…"))) << carol.logTail().toStdString();
}
