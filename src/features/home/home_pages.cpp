#include "features/home/home_pages.h"

#include <QVariantMap>
#include <QWidget>

#include "ui/navigator.h"
#include "ui/page.h"
#include "features/chat/new_chat_picker.h"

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
        const QVariantMap extra{{QStringLiteral("chatId"), chatId},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("deleteIfEmptyOnPop"), false}};
        return pageOf(resolve, QStringLiteral("/chat"), extra);
    };
    pages.peerProfile = [resolve](const QString& uid) {
        return pageOf(resolve, QStringLiteral("/peer-profile"),
                      QVariantMap{{QStringLiteral("uid"), uid}});
    };
    pages.meetingJoin = [resolve](const QString& meetingId) {
        return pageOf(resolve, QStringLiteral("/m/") + meetingId, {});
    };
    pages.newChatPicker = [] -> QWidget* { return new NewChatPicker(); };
    pages.newCallPicker = [placeholder] { return placeholder(QStringLiteral("NewCallPicker"), {}); };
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
        ui::Navigator::require(context).pushPage(placeholder(
            QStringLiteral("DesktopDocViewer"),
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
