#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/firestore/fs_message.h"
#include "core/firestore/fs_status.h"
#include "ui/route.h"

class QObject;
class QWidget;

// The screens of other parts of the program that the home screen shows in its detail pane or
// opens as pages without a path, and the incoming-call watcher it places around itself. The
// router fills them when it builds the home screen.
struct HomePages final {
    using Resolve = std::function<ui::Route(const QString& location, const QVariant& extra)>;

    // The conversation, with "delete if empty" off (the detail pane of the Chats tab).
    std::function<QWidget*(const QString& chatId, const QString& title, const QString& subtitle)>
        chat;
    std::function<QWidget*(const QString& uid)> peerProfile;
    std::function<QWidget*(const QString& meetingId)> meetingJoin;
    std::function<QWidget*()> newChatPicker;
    std::function<QWidget*()> newCallPicker;
    std::function<QWidget*()> linkDeviceScanner;
    // The stories of one author, oldest first.
    std::function<QWidget*(const QList<FsStatus>& stories, const QString& authorUid, int start)>
        statusViewer;
    std::function<QWidget*(bool openCamera)> statusCompose;
    // The attachment openers of the conversation screen.
    std::function<void(QWidget* context, const FsMessage& message)> openAttachment;
    std::function<void(QWidget* context, const QList<FsMessage>& shown, const FsMessage& tapped)>
        openImageGallery;
    // The incoming-call watcher: an object owned by the home screen that shows incoming calls
    // over it while it lives. Empty until the watcher exists.
    std::function<QObject*(QWidget* home)> incomingCallWatcher;

    // Pages with a path through the router, the others built directly.
    [[nodiscard]] static HomePages fromRouter(Resolve resolve);
};
