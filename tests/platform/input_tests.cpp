// Drops, links and the state mappings: the pure parts of the desktop services.
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/desktop_app_lifecycle.h"
#include "platform/desktop_connectivity.h"
#include "platform/desktop_url_launcher.h"
#include "platform/drop_target.h"
#include "platform/fake_url_launcher.h"
#include "platform/url_launcher.h"
#include "test_support.h"

using platform::LinkKind;
using platform_test::await;

namespace {

// A dropped path and the name expected for it.
struct NameCase {
    QString path;
    QString name;
};

class FileNameOf : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameOf, CutsAtTheLastSeparator) {
    EXPECT_EQ(platform::DropTarget::fileNameOf(GetParam().path), GetParam().name);
}

// A trailing separator is dropped before the cut, so "/home/dr/folder/" gives "folder" and not an
// empty name. For "/" nothing is left after that, and the name is empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileNameOf,
    ::testing::Values(NameCase{QStringLiteral("/home/dr/Scan report (2).pdf"),
                               QStringLiteral("Scan report (2).pdf")},
                      NameCase{QStringLiteral("/home/dr/folder/"), QStringLiteral("folder")},
                      NameCase{QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
                      NameCase{QStringLiteral("/"), QString()},
                      // A backslash is an ordinary character in a file name here.
                      NameCase{QStringLiteral("/tmp/a\\b.dcm"), QStringLiteral("a\\b.dcm")}));

// Feeds hand-made drag and drop events to the target through an event filter. The events only
// point to the mime data, so both QMimeData objects have to outlive them.
TEST(DropTarget, ReportsLocalFilesInDropOrderAndAcceptsOnlyThem) {
    QTemporaryDir dir;
    QMimeData files;
    // The remote link sits between two local files: it has to be left out without ending the list,
    // and b before a shows that the result is not sorted.
    files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.DCM"))),
                   QUrl(QStringLiteral("https://example.org/remote.png")),
                   QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.pdf")))});
    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.org/remote.png"))});

    // An event filter works on any QObject, so no real window is needed. sendEvent delivers at
    // once, and the results can be read right after it.
    QObject window;
    platform::DropTarget target;
    window.installEventFilter(&target);
    QSignalSpy dropped(&target, &platform::DropTarget::filesDropped);

    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &remoteOnly, Qt::LeftButton,
                            Qt::NoModifier);
    // Sets the starting state to not accepted, so the check below fails only if the target itself
    // accepts the drag.
    refused.ignore();
    QCoreApplication::sendEvent(&window, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // Sent without a drag-enter event before it, so the target has to judge the drop by its own
    // mime data.
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    ASSERT_EQ(dropped.count(), 1);
    // First emission, first argument. One drop gives one signal with the whole list, not one
    // signal per file.
    const auto got = dropped.at(0).at(0).value<QList<platform::DroppedFile>>();
    EXPECT_EQ(got, (QList<platform::DroppedFile>{
                       {dir.filePath(QStringLiteral("b.DCM")), QStringLiteral("b.DCM")},
                       {dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("a.pdf")}}));
}

// One link, the kind the caller claims for it, and whether that pair may be opened.
struct LinkCase {
    const char* url;
    LinkKind kind;
    bool allowed;
};

class LinkAllowList : public ::testing::TestWithParam<LinkCase> {};

// The verdict depends on link and kind together: the same mailto link is refused as web and
// allowed as email. The link is printed on failure, since the cases have no names of their own.
TEST_P(LinkAllowList, OpensOnlyWhatTheKindAllows) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(platform::UrlLauncher::isAllowed(QUrl(QString::fromUtf8(c.url)), c.kind), c.allowed)
        << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkAllowList,
    ::testing::Values(LinkCase{"https://example.org/m/abc", LinkKind::web, true},
                      LinkCase{"HTTP://example.org", LinkKind::web, true},
                      LinkCase{"https:///no-host", LinkKind::web, false},
                      LinkCase{"file:///etc/passwd", LinkKind::web, false},
                      LinkCase{"javascript:alert(1)", LinkKind::web, false},
                      LinkCase{"zelqo://u/someone", LinkKind::web, false},
                      // mailto and sms open only when the caller built them as such.
                      LinkCase{"mailto:desk@example.org", LinkKind::web, false},
                      LinkCase{"mailto:desk@example.org", LinkKind::email, true},
                      LinkCase{"sms:+919876543210?body=Hey", LinkKind::sms, true},
                      LinkCase{"sms:+919876543210", LinkKind::email, false},
                      LinkCase{"https://example.org", LinkKind::sms, false},
                      LinkCase{"app-settings:", LinkKind::appSettings, true},
                      LinkCase{"app-settings:", LinkKind::web, false},
                      LinkCase{"https://example.org", LinkKind::appSettings, false}));

// Builds a small set of association files and passes their folders in, so the result does not
// depend on what is installed on the machine running the test.
TEST(UrlLauncher, SchemeHandlersComeFromTheMimeAssociations) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    QDir().mkpath(dir.filePath(QStringLiteral("apps")));
    // ASSERT needs a function returning void, which this lambda is. The file is flushed and closed
    // when f goes out of scope, before any lookup reads it.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // https has a handler here, while sms is present with an empty value, which must not count as
    // one.
    write(
        dir.filePath(QStringLiteral("config/mimeapps.list")),
        "[Default Applications]\nx-scheme-handler/https=browser.desktop\nx-scheme-handler/sms=\n");
    // mailto is found only in this second file, so both folders have to be searched. The sms line
    // has a value but stands under [Other], so it must be passed over.
    write(dir.filePath(QStringLiteral("apps/mimeinfo.cache")),
          "[MIME "
          "Cache]\nx-scheme-handler/mailto=mail.desktop;\n[Other]\nx-scheme-handler/"
          "sms=x.desktop;\n");
    const QStringList config{dir.filePath(QStringLiteral("config"))};
    const QStringList apps{dir.filePath(QStringLiteral("apps"))};
    // Asked for in capitals although the file has it in lower case: the lookup ignores the case of
    // the scheme.
    EXPECT_TRUE(
        platform::DesktopUrlLauncher::hasSchemeHandler(QStringLiteral("HTTPS"), config, apps));
    EXPECT_TRUE(
        platform::DesktopUrlLauncher::hasSchemeHandler(QStringLiteral("mailto"), config, apps));
    // An empty entry, or one outside the association sections, names no handler.
    EXPECT_FALSE(
        platform::DesktopUrlLauncher::hasSchemeHandler(QStringLiteral("sms"), config, apps));
    // Only https is associated, and it must not answer for http.
    EXPECT_FALSE(
        platform::DesktopUrlLauncher::hasSchemeHandler(QStringLiteral("http"), config, apps));
}

// Being allowed and being openable are separate questions. The settings link passes the allow list
// for its own kind, yet the desktop launcher neither offers nor opens it.
TEST(UrlLauncher, RefusedLinksAreNotOpenedAndTheSettingsLinkIsNotOfferedHere) {
    platform::DesktopUrlLauncher desktop;
    EXPECT_FALSE(await(desktop.open(QUrl(QStringLiteral("file:///etc/passwd")), LinkKind::web)));
    EXPECT_FALSE(
        await(desktop.canOpen(platform::UrlLauncher::appSettingsUrl(), LinkKind::appSettings)));
    EXPECT_FALSE(
        await(desktop.open(platform::UrlLauncher::appSettingsUrl(), LinkKind::appSettings)));

    platform::FakeUrlLauncher fake;
    // Makes the fake refuse a link whose kind is right. The next call is refused for the opposite
    // reason, a mailto link passed as web.
    fake.setUnopenableScheme(QStringLiteral("sms"));
    EXPECT_FALSE(await(fake.open(QUrl(QStringLiteral("sms:+91")), LinkKind::sms)));
    EXPECT_FALSE(await(fake.open(QUrl(QStringLiteral("mailto:a@b.c")), LinkKind::web)));
    EXPECT_TRUE(await(fake.open(QUrl(QStringLiteral("https://example.org")), LinkKind::web)));
    // Only the link that was opened is recorded; the two refused ones leave no trace in the list.
    EXPECT_EQ(fake.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.org"))});
}

// The inputs of the mapping and the state expected from them. The mapping takes everything as
// arguments, so no window or running application state is involved.
struct LifecycleCase {
    Qt::ApplicationState app;
    bool windowShown;
    bool quitting;
    platform::LifecycleState expected;
};

class LifecycleMapping : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleMapping, FollowsApplicationAndWindowState) {
    const LifecycleCase& c = GetParam();
    EXPECT_EQ(platform::DesktopAppLifecycle::map(c.app, c.windowShown, c.quitting), c.expected);
}

using LS = platform::LifecycleState;
// The cases fix an order of precedence. Quitting wins over everything: active and shown still
// gives detached. Next, a window that is not shown gives paused even while the application is
// active. With a shown window, hidden and suspended give paused, and active and inactive give
// resumed.
INSTANTIATE_TEST_SUITE_P(
    States, LifecycleMapping,
    ::testing::Values(LifecycleCase{Qt::ApplicationActive, true, false, LS::resumed},
                      // Shown while another program has the focus: in use.
                      LifecycleCase{Qt::ApplicationInactive, true, false, LS::resumed},
                      // Minimised, closed to the tray, or behind a locked screen.
                      LifecycleCase{Qt::ApplicationInactive, false, false, LS::paused},
                      LifecycleCase{Qt::ApplicationActive, false, false, LS::paused},
                      LifecycleCase{Qt::ApplicationHidden, true, false, LS::paused},
                      LifecycleCase{Qt::ApplicationSuspended, true, false, LS::paused},
                      LifecycleCase{Qt::ApplicationActive, true, true, LS::detached}));

TEST(ConnectivityMapping, OnlyNoConnectionIsToldApart) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using K = platform::ConnectionKind;
    // Reachability comes before the medium: a Wi-Fi adapter that is disconnected counts as none,
    // not as wifi.
    EXPECT_EQ(platform::DesktopConnectivity::map(R::Disconnected, M::WiFi),
              platform::ConnectionKinds{K::none});
    EXPECT_EQ(platform::DesktopConnectivity::map(R::Online, M::Ethernet),
              platform::ConnectionKinds{K::ethernet});
    // Reaching only the local network is enough to report the medium, just as being fully online
    // is.
    EXPECT_EQ(platform::DesktopConnectivity::map(R::Local, M::WiFi),
              platform::ConnectionKinds{K::wifi});
    // Not knowing is not being offline.
    EXPECT_EQ(platform::DesktopConnectivity::map(R::Unknown, M::Unknown),
              platform::ConnectionKinds{K::other});
    // An empty set counts as offline, the same as a lone none. One real kind is enough to be
    // online, even next to none, as in {none, mobile}.
    EXPECT_FALSE(platform::Connectivity::isOnline({K::none}));
    EXPECT_FALSE(platform::Connectivity::isOnline({}));
    EXPECT_TRUE(platform::Connectivity::isOnline({K::none, K::mobile}));
}

}  // namespace
