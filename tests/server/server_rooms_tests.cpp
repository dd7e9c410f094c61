// A program that quits or is killed leaves its rooms as any member who leaves does, and the
// room tokens its connection was given are withdrawn once it has not come back in time: a
// copy of them opens no room after it. Only the same instance, as the same sign-in, comes
// back to them.
#include <QTemporaryDir>

#include "backend/auth.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/room_control.h"
#include "backend/session_file.h"
#include "backend/wire/values.h"
#include "server_fixture.h"

using namespace backend;
using server_testing::RawClient;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Stands in for the media server: admits at once and writes down what was withdrawn.
class FakeRooms final : public local::RoomControl {
public:
    QCoro::Task<local::RoomAdmission> admit(local::RoomEntry entry) override {
        const QString token = QStringLiteral("server-token-%1").arg(++admitted);
        co_return local::RoomAdmission{QStringLiteral("ws://127.0.0.1:1"), "access-" + token,
                                       token};
    }
    QCoro::Task<> remove(QString, QString, QStringList, QStringList tokens) override {
        withdrawn += tokens;
        co_return;
    }
    QCoro::Task<> muteAudio(QString, QString, QStringList, bool) override { co_return; }
    QCoro::Task<> close(QString, QString) override { co_return; }
    QCoro::Task<> startRecording(QString, QString, QString) override { co_return; }
    QCoro::Task<> stopRecording(QString, QString, QString) override { co_return; }
    QCoro::Task<QString> saveRecording(QString, QString, QString) override { co_return {}; }
    void watch(QString, QString, PublishPolicy, MutePolicy, AdmittedPolicy) override {}
    void recheck(QString) override {}
    void unwatch(QString) override {}

    int admitted = 0;
    QStringList withdrawn;
};

class ServerRooms : public ::testing::Test {
protected:
    void SetUp() override {
        server::BackendServer::Options options;
        options.backendFolder = dir_.path();
        options.idleExit = base::Millis(3'600'000);
        options.roomControl = rooms_;
        options.leaveGrace = base::Millis(300);
        server_ = std::make_unique<server::BackendServer>(options);
        QString problem;
        ASSERT_TRUE(server_->start(&problem)) << problem.toStdString();
        // The accounts, made as the backend makes them (its store is this process's too).
        local::LocalBackend::Options house;
        house.backendTimers = false;
        house_ = std::make_unique<local::LocalBackend>(dir_.path(), house);
        aliceUid_ = house_->localAuth().ensurePhoneAccount(QStringLiteral("+15550000001"));
        bobUid_ = house_->localAuth().ensurePhoneAccount(QStringLiteral("+15550000002"));
        for (const QString& uid : {aliceUid_, bobUid_})
            await(house_->adminFirestore()
                      .doc("users/" + uid)
                      .set({{"displayName", uid}, {"verified", true}}));
        await(house_->adminFirestore()
                  .doc("calls/c1")
                  .set({{"callerId", aliceUid_},
                        {"calleeId", bobUid_},
                        {"memberIds", Array{aliceUid_, bobUid_}},
                        {"inviteeIds", Array{bobUid_}},
                        {"status", "ringing"},
                        {"participants", Fields{{aliceUid_, "joined"}, {bobUid_, "invited"}}}}));
        aliceSession_ = sessionOf(aliceUid_, "alice");
        bobSession_ = sessionOf(bobUid_, "bob");
    }

    // A sign-in's session secret, as its program keeps it.
    QString sessionOf(const QString& uid, const QString& name) {
        backend::remote::ServerLink::Options options;
        options.backendFolder = dir_.path();
        options.sessionFile = dir_.filePath(QStringLiteral("sessions/") + name);
        options.serverProgram = QStringLiteral("/nonexistent/zelqo-server");
        backend::remote::RemoteBackend program(options);
        await(program.open());
        await(program.auth().signInWithCustomToken(
            house_->localAuth().mintCustomToken(uid, base::Millis(60000))));
        return SessionFile(options.sessionFile).load();
    }

    // An instance of the program, greeting with its id and a sign-in's session.
    std::unique_ptr<RawClient> instance(const QString& id, const QString& session) {
        auto raw =
            std::make_unique<RawClient>(backend::wire::ServerPlace(dir_.path()).socketPath());
        raw->send(QCborMap{{"op", "hello"},
                           {"v", backend::wire::kProtocolVersion},
                           {"instance", id},
                           {"session", session}});
        return raw;
    }
    static void joinCall(RawClient& raw) {
        const QCborMap reply =
            raw.ask(backend::wire::op::kCall,
                    {{"name", "getCallToken"},
                     {"args", backend::wire::encodeFields({{"roomName", "c1"}})}});
        EXPECT_TRUE(reply.contains(QStringLiteral("ok")))
            << reply.toCborValue().toDiagnosticNotation().toStdString();
    }
    // Waits well past the grace: what is withdrawn by then.
    QStringList withdrawnAfterTheGrace() {
        waitUntil([] { return false; }, 1200);
        return rooms_->withdrawn;
    }

    base::Environment env_;
    QTemporaryDir dir_;
    std::shared_ptr<FakeRooms> rooms_ = std::make_shared<FakeRooms>();
    std::unique_ptr<server::BackendServer> server_;
    std::unique_ptr<local::LocalBackend> house_;
    QString aliceUid_;
    QString bobUid_;
    QString aliceSession_;
    QString bobSession_;
};

TEST_F(ServerRooms, AProgramGoneForGoodHasItsRoomTokensWithdrawn) {
    auto desk = instance("desk-1", aliceSession_);
    auto other = instance("desk-2", bobSession_);
    joinCall(*desk);
    joinCall(*other);
    desk.reset();  // the program was killed: its socket closed
    ASSERT_TRUE(waitUntil([this] { return !rooms_->withdrawn.isEmpty(); }));
    EXPECT_EQ(rooms_->withdrawn, QStringList{"server-token-1"});
    // The other member's admission stands.
    EXPECT_EQ(withdrawnAfterTheGrace(), QStringList{"server-token-1"});
}

TEST_F(ServerRooms, OnlyTheSameInstanceAsTheSameSignInComesBackToItsAdmissions) {
    auto desk = instance("desk-1", aliceSession_);
    joinCall(*desk);
    desk.reset();
    // Back in time, as itself: nothing is withdrawn, and its admission goes with it again.
    auto back = instance("desk-1", aliceSession_);
    EXPECT_TRUE(back->ask(backend::wire::op::kPing, {}).contains(QStringLiteral("ok")));
    EXPECT_EQ(withdrawnAfterTheGrace(), QStringList());
    back.reset();
    ASSERT_TRUE(waitUntil([this] { return !rooms_->withdrawn.isEmpty(); }));
    EXPECT_EQ(rooms_->withdrawn, QStringList{"server-token-1"});

    // Another member claiming that instance's id takes nothing over.
    auto again = instance("desk-1", aliceSession_);
    joinCall(*again);
    again.reset();
    auto impostor = instance("desk-1", bobSession_);
    EXPECT_TRUE(impostor->ask(backend::wire::op::kPing, {}).contains(QStringLiteral("ok")));
    EXPECT_TRUE(waitUntil([this] { return rooms_->withdrawn.contains("server-token-2"); }));
}

}  // namespace
