/*
 * Fills the HomePages table with functions that build the screens reachable from home. Chat, peer
 * profile and meeting pages go through the router's resolver, so they are made as they would be by
 * navigation; the others are constructed directly. Opening files is different: those two entries
 * start a detached task and return nothing.
 */
#include "features/home/home_pages.h"

#include <QVariantMap>
#include <QWidget>

#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/calls/incoming_call_watcher.h"
#include "features/calls/new_call_picker.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/new_chat_picker.h"
#include "features/profile/peer_profile_route_args.h"
#include "features/settings/link_device_scanner_screen.h"
#include "features/status/status_compose_screen.h"
#include "features/status/status_viewer_screen.h"
#include "features/viewers/attachment_viewer.h"
#include "ui/navigator.h"
#include "ui/page.h"

namespace {

// The page a route builds, handed its arguments as the navigator would.
QWidget* pageOf(const HomePages::Resolve& resolve, const QString& location, const QVariant& extra) {
    // The resolver only describes the page; build() creates it.
    const ui::Route route = resolve(location, extra);
    QWidget* page = route.build(route.args);
    // A page derived from ui::Page also gets the arguments set on it. Other widgets have just what
    // build() gave them, and the cast skips them.
    if (auto* withArgs = qobject_cast<ui::Page*>(page)) withArgs->setArguments(route.args);
    return page;
}

}  // namespace

// Each routed entry captures its own copy of the resolver, so the returned table does not depend
// on the caller's object.
HomePages HomePages::fromRouter(Resolve resolve) {
    HomePages pages;
    pages.chat = [resolve](const QString& chatId, const QString& title, const QString& subtitle) {
        return pageOf(resolve, route_paths::kChat,
                      ChatRouteArgs{chatId, title, subtitle}.toExtra());
    };
    pages.peerProfile = [resolve](const QString& uid) {
        return pageOf(resolve, route_paths::kPeerProfile, PeerProfileRouteArgs{uid}.toExtra());
    };
    pages.meetingJoin = [resolve](const QString& meetingId) {
        // The meeting id is part of the location itself, so no extra is needed.
        return pageOf(resolve, route_paths::meetingJoin(meetingId), {});
    };
    // This and the other directly built screens are created without a parent, so the caller has to
    // place or delete them.
    pages.newChatPicker = []() -> QWidget* { return new NewChatPicker(); };
    pages.newCallPicker = []() -> QWidget* { return new NewCallPicker(); };
    pages.linkDeviceScanner = []() -> QWidget* { return new LinkDeviceScannerScreen(); };
    pages.statusViewer = [](const QList<FsStatus>& stories, const QString& author,
                            int start) -> QWidget* {
        return new StatusViewerScreen(stories, author, start);
    };
    pages.statusCompose = [](bool openCamera) -> QWidget* {
        return new StatusComposeScreen(openCamera);
    };
    pages.openAttachment = [](QWidget* context, const FsMessage& message) {
        // The entry returns at once while the file opens in the background; the text is the label
        // passed along for that task.
        base::runDetached(attachment_viewer::openAttachment(context, message),
                          QStringLiteral("[docs] open "));
    };
    pages.openImageGallery = [](QWidget* context, const QList<FsMessage>& shown,
                                const FsMessage& tapped) {
        base::runDetached(attachment_viewer::openImageGallery(context, shown, tapped),
                          QStringLiteral("[docs] gallery "));
    };
    pages.incomingCallWatcher = [](QWidget* home) -> QObject* {
        // The watcher gets the home widget as its constructor argument, and the caller sees it as
        // a plain QObject.
        return new IncomingCallWatcher(home);
    };
    return pages;
}
