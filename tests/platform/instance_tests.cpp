/*
 * Exercises the hand-over between two launches of the program with real processes. A test listens
 * on a random channel name, then starts a helper program with that same name, which plays the
 * later launch. The helper's arguments travel over the channel into this process, where they
 * surface as shared items, links or a raise request. Exit code 0 means a running instance took the
 * launch, 3 that there was none. Listening has to come before the helper starts, and the event
 * loop must keep turning, because this process is the one that answers.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

#include "base/random.h"
#include "platform/desktop_share_intake.h"
#include "platform/instance_channel.h"
#include "test_support.h"

using platform_test::await;

namespace {

class InstanceTest : public ::testing::Test {
protected:
    // The files have to be real: an argument that names no existing file is dropped from the start
    // locations, so the tests need paths that exist. Each stream is closed, and so flushed, when
    // it goes out of scope.
    void SetUp() override {
        for (const char* name : {"Report.pdf", "scan.dcm", "notes"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Runs the helper as a second launch and gives its exit code. The event loop keeps
    // running meanwhile, so this process's instance can answer it.
    static int secondLaunch(const QStringList& args) {
        QProcess helper;
        helper.start(QStringLiteral(ZELQO_HANDOVER_HELPER), args);
        // After 15 s the helper is killed and waited for, so no running child is left behind. The
        // -1 matches no exit code the tests expect, so a hang shows as a failure.
        if (!QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 15000)) {
            helper.kill();
            helper.waitForFinished();
            return -1;
        }
        // The exit code of a crashed process means nothing, so a crash is reported as -1 as well.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    QTemporaryDir dir;
    // Random for each fixture object, so tests running side by side, or a socket left by an
    // earlier run, cannot meet on the same name.
    const QString name = QStringLiteral("zelqo-test-") + base::randomId(10);
};

TEST_F(InstanceTest, SecondLaunchHandsItsFilesToTheRunningInstance) {
    platform::InstanceChannel channel;
    ASSERT_TRUE(channel.listen(name));
    // No start locations are given, so whatever arrives in `received` must have come through the
    // channel.
    platform::DesktopShareIntake intake({}, &channel);
    QList<QList<platform::SharedItem>> received;
    base::Subscription sub =
        intake.itemsShared().listen([&](const auto& items) { received.append(items); });

    const QString uri = QUrl::fromLocalFile(file("Report.pdf")).toString();
    // Four arguments follow the name and three items come out: the flag is left out and the files
    // keep their order.
    EXPECT_EQ(
        secondLaunch({name, uri, file("scan.dcm"), QStringLiteral("--not-a-file"), file("notes")}),
        0);
    // The helper's exit does not prove that the items have been delivered here yet, hence a second
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
    ASSERT_EQ(received.size(), 1);
    const QList<platform::SharedItem>& items = received.first();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].path, uri);  // handed on as given; the intake service reads the URI
    EXPECT_EQ(items[0].mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(items[1].path, file("scan.dcm"));
    EXPECT_EQ(items[1].mimeType, QStringLiteral("application/dicom"));
    EXPECT_EQ(items[2].path, file("notes"));
    // A name without an extension gives no guess at all, not some general fallback type.
    EXPECT_EQ(items[2].mimeType, std::nullopt);
}

// A second launch raises the running window, with or without files, and hands it the
// links it was given (the router's deep links).
TEST_F(InstanceTest, SecondLaunchRaisesTheRunningInstanceAndHandsItsLinks) {
    platform::InstanceChannel channel;
    ASSERT_TRUE(channel.listen(name));
    int raised = 0;
    QList<QStringList> links;
    QObject::connect(&channel, &platform::InstanceChannel::raiseRequested, &channel,
                     [&] { ++raised; });
    QObject::connect(&channel, &platform::InstanceChannel::linksReceived, &channel,
                     [&](const QStringList& l) { links.append(l); });

    EXPECT_EQ(secondLaunch({name}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 10000));
    EXPECT_TRUE(links.isEmpty());

    const QString link = QStringLiteral("https://web.zelqo.example/u/asha");
    // Of the three arguments only the https address may reach linksReceived: neither the ftp
    // address nor the file path counts as a link.
    EXPECT_EQ(secondLaunch({name, link, QStringLiteral("ftp://x.example/y"), file("notes")}), 0);
    // The count runs on from the first launch, so the second one brings it to 2. The links come by
    // a signal of their own, so both conditions are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 2 && !links.isEmpty(); }, 10000));
    EXPECT_EQ(links, QList<QStringList>{QStringList{link}});
}

TEST_F(InstanceTest, WithoutARunningInstanceTheLaunchStaysAndCanListen) {
    EXPECT_EQ(secondLaunch({name, file("notes")}), 3);
    EXPECT_FALSE(await(platform::InstanceChannel::handOver(name, {file("notes")})));
    platform::InstanceChannel channel;
    EXPECT_TRUE(channel.listen(name));
}

TEST_F(InstanceTest, OnlyOneInstanceListensAndAStaleSocketIsReplaced) {
    {
        // The inner scope destroys both channels, which frees the name before the crash below is
        // staged on it.
        platform::InstanceChannel first;
        ASSERT_TRUE(first.listen(name));
        platform::InstanceChannel second;
        EXPECT_FALSE(second.listen(name));
    }
    // A crashed instance leaves its socket file behind.
    QLocalServer crashed;
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(crashed.listen(name));
    const QString socketFile = crashed.fullServerName();
    // Closing a QLocalServer can remove its socket file. In that case a plain file is put in its
    // place, so that listen() below still finds the path taken.
    crashed.close();
    QFile placeholder(socketFile);
    if (!QFile::exists(socketFile)) {
        ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
        placeholder.close();
    }
    platform::InstanceChannel next;
    EXPECT_TRUE(next.listen(name));
}

TEST_F(InstanceTest, StartLocationsAreTheFilesAmongTheArguments) {
    const QString uri = QUrl::fromLocalFile(file("Report.pdf")).toString();
    // Six arguments give two locations. The program name, the flag, the missing file and the URI
    // without a path fall away, and the URI that stays is kept in its given form.
    EXPECT_EQ(platform::InstanceChannel::locationsFromArguments(
                  {QStringLiteral("zelqo"), QStringLiteral("--flag"), file("notes"), uri,
                   file("missing"), QStringLiteral("file:")}),
              (QStringList{file("notes"), uri}));
    EXPECT_TRUE(platform::InstanceChannel::defaultName().startsWith(QStringLiteral("zelqo-")));

    // Without a channel the intake still serves the locations the program itself was started with.
    platform::DesktopShareIntake intake({file("notes")}, nullptr);
    const auto initial = await(intake.initialItems());
    ASSERT_EQ(initial.size(), 1);
    EXPECT_EQ(initial.first().path, file("notes"));
}

// Locations another program handed over, one a line; one holds 0 characters in its name,
// which Qt's MIME lookup cannot take.
TEST_F(InstanceTest, SharedLocationsWithZeroCharactersGetNoTypeGuess) {
    QFile fixture(QStringLiteral(ZELQO_PLATFORM_TEST_DATA "/share_intake-nul-in-name.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QStringList locations = QString::fromUtf8(fixture.readAll()).split(u'\n');
    // Guards the fixture: if its 0 characters were lost, the loop below would check nothing and
    // still pass.
    ASSERT_TRUE(std::any_of(locations.begin(), locations.end(),
                            [](const QString& l) { return l.contains(QChar(0)); }));
    const QList<platform::SharedItem> items = platform::DesktopShareIntake::itemsFor(locations);
    ASSERT_EQ(items.size(), locations.size());
    for (const platform::SharedItem& item : items) {
        if (item.path.contains(QChar(0))) {
            EXPECT_FALSE(item.mimeType) << item.path.toStdString();
        }
    }
    // Both paths end in .mp4, so the 0 character alone makes the difference between a type and
    // none.
    const auto guessed = platform::DesktopShareIntake::itemsFor(
        {QStringLiteral("/tmp/x.mp4"),
         QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral(".mp4")});
    EXPECT_EQ(guessed[0].mimeType, QStringLiteral("video/mp4"));
    EXPECT_FALSE(guessed[1].mimeType);
}

}  // namespace
