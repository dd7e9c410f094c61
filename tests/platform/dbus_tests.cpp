// The session-bus services against stand-ins of the desktop's own services on a private
// bus: what goes over the wire, and what the program reports back.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QVariantMap>

#include "platform/call_screen.h"
#include "platform/desktop_app_badge.h"
#include "platform/desktop_call_screen.h"
#include "platform/desktop_keep_awake.h"
#include "platform/platform_errors.h"
#include "session_bus.h"
#include "test_support.h"

using platform_test::await;

namespace {

// Keeps what the client sent so a test can compare it afterwards. The class info sets the
// interface name under which QtDBus exports the slots; without it the name would be derived from
// the C++ class, and calls addressed to org.freedesktop.ScreenSaver would find no match.
class ScreenSaverStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibitedBy;
    QList<uint> released;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString&) {
        inhibitedBy.append(application);
        // A fixed cookie makes the release checkable: the 42 handed out here has to come back
        // through UnInhibit and land in released.
        return 42;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

// The flags are read on each GetCapabilities call, so a test can change what the server offers
// while it stays registered. Notify overwrites the last texts and returns 7 every time, so two
// notifications cannot be told apart by id.
class NotificationsStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    bool withActions = true;
    bool withMarkup = false;
    QStringList lastActions;
    QString lastTitle;
    QString lastBody;
    QList<uint> closed;

public Q_SLOTS:
    QStringList GetCapabilities() {
        QStringList offered{QStringLiteral("body")};
        if (withActions) offered << QStringLiteral("actions");
        if (withMarkup) offered << QStringLiteral("body-markup");
        return offered;
    }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        lastTitle = summary;
        lastBody = body;
        lastActions = actions;
        return 7;
    }
    void CloseNotification(uint id) { closed.append(id); }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Receives a broadcast signal instead of answering calls. Both lists grow by one per signal, so
// the same index in apps and updates belongs to the same update.
class LauncherListener final : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList apps;

public Q_SLOTS:
    void onUpdate(const QString& app, const QVariantMap& properties) {
        apps.append(app);
        updates.append(properties);
    }
};

class DBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without the daemon
        // reports a skip and not a failure.
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon on this machine";
        client = bus.connect(QStringLiteral("zelqo-client"));
        desktop = bus.connect(QStringLiteral("zelqo-desktop"));
        ASSERT_TRUE(client.isConnected() && desktop.isConnected());
    }
    void offer(const char* service, const char* path, QObject* object) {
        ASSERT_TRUE(desktop.registerService(QString::fromLatin1(service)));
        ASSERT_TRUE(desktop.registerObject(
            QString::fromLatin1(path), object,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }

    platform_test::SessionBus bus;
    // QDBusConnection has no default constructor, so both handles start with a placeholder name
    // and are replaced in SetUp.
    QDBusConnection client{QString()};
    QDBusConnection desktop{QString()};
};

TEST_F(DBusTest, KeepAwakeHoldsTheScreenSaverUntilDisabled) {
    platform::DesktopKeepAwake awake(client, QStringLiteral("Zelqo"));
    EXPECT_FALSE(await(awake.enable()));  // nobody offers an inhibit yet
    EXPECT_FALSE(awake.isEnabled());

    ScreenSaverStandIn saver;
    offer(platform::DesktopKeepAwake::kService, platform::DesktopKeepAwake::kPath, &saver);
    EXPECT_TRUE(await(awake.enable()));
    EXPECT_TRUE(await(awake.enable()));  // held once, not twice
    // Two successful enables leave a single entry, so the second one was answered without another
    // Inhibit call.
    EXPECT_EQ(saver.inhibitedBy, QStringList{QStringLiteral("Zelqo")});
    await(awake.disable());
    EXPECT_FALSE(awake.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saver.released.isEmpty(); }, 5000));
    EXPECT_EQ(saver.released, QList<uint>{42});
}

TEST_F(DBusTest, CallNotificationCarriesTheCallersTextsAndReportsTheButtonPressed) {
    platform::DesktopCallScreen screen(client, QStringLiteral("Zelqo"));
    EXPECT_FALSE(await(screen.isSupported()));
    EXPECT_THROW(await(screen.showIncoming({})), platform::UnsupportedError);

    NotificationsStandIn server;
    offer(platform::DesktopCallScreen::kService, platform::DesktopCallScreen::kPath, &server);
    // The same screen object has now to answer differently, twice, as the flag changes; an answer
    // kept from an earlier call would fail here.
    server.withActions = false;
    EXPECT_FALSE(await(screen.isSupported()));  // a server without buttons is no call screen
    server.withActions = true;
    ASSERT_TRUE(await(screen.isSupported()));

    QList<platform::CallScreenAction> actions;
    base::Subscription sub = screen.actions().listen([&](const auto& a) { actions.append(a); });
    const QString entry = await(screen.showIncoming(
        {QStringLiteral("call-1"), QStringLiteral("Dr. Rao"), QStringLiteral("Video call"),
         QStringLiteral("Answer"), QStringLiteral("Decline"), true}));
    // The entry is the server's numeric id as text; end() has to turn it back into the 7 that
    // CloseNotification receives.
    EXPECT_EQ(entry, QStringLiteral("7"));
    EXPECT_EQ(server.lastTitle, QStringLiteral("Dr. Rao"));
    // The list alternates key and label: the key, such as "answer", is what ActionInvoked carries
    // back, and the label is the caller's own text.
    EXPECT_EQ(server.lastActions,
              (QStringList{QStringLiteral("answer"), QStringLiteral("Answer"),
                           QStringLiteral("decline"), QStringLiteral("Decline")}));

    // The foreign id goes first on purpose. If it were taken for ours, the first action would be
    // an answer and the count could reach two.
    Q_EMIT server.ActionInvoked(99, QStringLiteral("answer"));  // not ours
    Q_EMIT server.ActionInvoked(7, QStringLiteral("decline"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.isEmpty(); }, 5000));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().callId, QStringLiteral("call-1"));
    EXPECT_EQ(actions.first().kind, platform::CallScreenActionKind::decline);

    await(screen.end(entry));
    await(screen.end(entry));  // once only
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.closed.isEmpty(); }, 5000));
    EXPECT_EQ(server.closed, QList<uint>{7});
}

// A caller's name is text: a server that reads markup in the body gets it escaped, one that
// does not gets it as it stands.
TEST_F(DBusTest, CallNotificationBodyNeverCarriesTheCallersMarkup) {
    platform::DesktopCallScreen screen(client, QStringLiteral("Zelqo"));
    NotificationsStandIn server;
    offer(platform::DesktopCallScreen::kService, platform::DesktopCallScreen::kPath, &server);
    // Holds tags as well as an ampersand, so the escaped and the plain form differ in several
    // places and cannot be confused.
    const QString name = QStringLiteral("<b><font color=red>HOST APPROVED</font></b> & co");
    for (const bool markup : {false, true}) {
        server.withMarkup = markup;
        (void)await(
            screen.showIncoming({QStringLiteral("call-1"), QStringLiteral("Incoming call"), name,
                                 QStringLiteral("Answer"), QStringLiteral("Decline"), false}));
        EXPECT_EQ(server.lastBody, markup ? name.toHtmlEscaped() : name) << markup;
    }
}

TEST_F(DBusTest, BadgeIsPublishedOnlyWhileALauncherListens) {
    platform::DesktopAppBadge badge(client, QStringLiteral("zelqo.desktop"));
    EXPECT_FALSE(await(badge.isSupported()));

    LauncherListener listener;
    // Empty service and path match any sender and any object, so the interface and the signal name
    // alone select the updates.
    ASSERT_TRUE(desktop.connect(
        QString(), QString(), QString::fromLatin1(platform::DesktopAppBadge::kInterface),
        QStringLiteral("Update"), &listener, SLOT(onUpdate(QString, QVariantMap))));
    await(badge.setCount(3));  // nobody draws it: nothing is sent
    // Owning this name is enough to make the badge supported; no object is registered under it.
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.kde.plasmashell")));
    EXPECT_TRUE(await(badge.isSupported()));
    await(badge.setCount(5));
    await(badge.setCount(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() >= 2; }, 5000));
    // The exact count also covers the earlier setCount(3): had it been sent, there would be three
    // updates and the first would carry 3.
    ASSERT_EQ(listener.updates.size(), 2);
    EXPECT_EQ(listener.apps.first(), QStringLiteral("application://zelqo.desktop"));
    EXPECT_EQ(listener.updates[0].value(QStringLiteral("count")).toLongLong(), 5);
    EXPECT_TRUE(listener.updates[0].value(QStringLiteral("count-visible")).toBool());
    // A count of zero is still published, as an update that hides the badge.
    EXPECT_FALSE(listener.updates[1].value(QStringLiteral("count-visible")).toBool());
}

}  // namespace

#include "dbus_tests.moc"
