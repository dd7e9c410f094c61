#include "features/home/home_pages.h"

#include <QVariantMap>
#include <QWidget>

#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/profile/peer_profile_route_args.h"
#include "ui/navigator.h"
#include "ui/page.h"

namespace {

// The page a route builds, handed its arguments as the navigator would.
QWidget* pageOf(const HomePages::Resolve& resolve, const QString& location, const QVariant& extra) {
    const ui::Route route = resolve(location, extra);
    QWidget* page = route.build(route.args);
    if (auto* withArgs = qobject_cast<ui::Page*>(page)) withArgs->setArguments(route.args);
    return page;
}

}  // namespace

HomePages HomePages::fromRouter(Resolve resolve, Placeholder placeholder) {
    HomePages pages;
    pages.chat = [resolve](const QString& chatId, const QString& title, const QString& subtitle) {
        return pageOf(resolve, route_paths::kChat,
                      ChatRouteArgs{chatId, title, subtitle}.toExtra());
    };
    pages.peerProfile = [resolve](const QString& uid) {
        return pageOf(resolve, route_paths::kPeerProfile, PeerProfileRouteArgs{uid}.toExtra());
    };
    pages.meetingJoin = [resolve](const QString& meetingId) {
        return pageOf(resolve, route_paths::meetingJoin(meetingId), {});
    };
    pages.newChatPicker = [placeholder] {
        return placeholder(QStringLiteral("NewChatPicker"), {});
    };
    pages.newCallPicker = [placeholder] {
        return placeholder(QStringLiteral("NewCallPicker"), {});
    };
    pages.linkDeviceScanner = [placeholder] {
        return placeholder(QStringLiteral("LinkDeviceScannerScreen"), {});
    };
    pages.statusViewer = [placeholder](const QList<FsStatus>& stories, const QString& author,
                                       int start) {
        return placeholder(QStringLiteral("StatusViewerScreen"),
                           {{QStringLiteral("author"), author},
                            {QStringLiteral("stories"), QString::number(stories.size())},
                            {QStringLiteral("start"), QString::number(start)}});
    };
    pages.statusCompose = [placeholder](bool openCamera) {
        return placeholder(QStringLiteral("StatusComposeScreen"),
                           {{QStringLiteral("openCamera"),
                             openCamera ? QStringLiteral("true") : QStringLiteral("false")}});
    };
    pages.openAttachment = [placeholder](QWidget* context, const FsMessage& message) {
        const QString url = message.attachmentUrl.value_or(QString());
        if (url.isEmpty()) return;
        ui::Navigator::require(context).pushPage(
            placeholder(QStringLiteral("DesktopDocViewer"),
                        {{QStringLiteral("name"), message.attachmentName.value_or(QString())},
                         {QStringLiteral("url"), url}}));
    };
    pages.openImageGallery = [placeholder, open = pages.openAttachment](
                                 QWidget* context, const QList<FsMessage>& shown,
                                 const FsMessage& tapped) {
        QList<FsMessage> images;
        for (const FsMessage& m : shown) {
            if (m.type == FsMsgType::Image && !m.attachmentUrl.value_or(QString()).isEmpty())
                images.append(m);
        }
        if (images.size() < 2) {
            open(context, tapped);
            return;
        }
        int start = 0;
        for (int i = 0; i < images.size(); ++i) {
            if (images[i].id == tapped.id) start = i;
        }
        ui::Navigator::require(context).pushPage(
            placeholder(QStringLiteral("ImageGallery"),
                        {{QStringLiteral("images"), QString::number(images.size())},
                         {QStringLiteral("start"), QString::number(start)}}));
    };
    return pages;
}
