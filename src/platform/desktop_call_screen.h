/*
 * Shows incoming calls on the desktop and reports how the user responds. The entry id that
 * showIncoming() returns is the server's notification id as text; end() takes it back, and each
 * action carries it.
 */
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <memory>

#include "platform/broadcast.h"
#include "platform/call_screen.h"

namespace platform {

// Incoming calls as org.freedesktop.Notifications entries with two actions.
class DesktopCallScreen final : public QObject, public CallScreen {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    // These keys go out with the buttons and come back in ActionInvoked; they are not shown text.
    static constexpr char kAnswerKey[] = "answer";
    static constexpr char kDeclineKey[] = "decline";

    DesktopCallScreen(QDBusConnection bus, QString applicationName, QObject* parent = nullptr);

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<QString> showIncoming(IncomingCallEntry entry) override;
    QCoro::Task<> end(QString entryId) override;
    [[nodiscard]] base::Stream<CallScreenAction> actions() const override {
        return actions_.changes();
    }

private Q_SLOTS:
    // Connected by its text in SLOT(), so the compiler does not notice when a changed name or
    // argument type breaks the link.
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    // What the desktop's notification server offers ("actions", "body-markup", ...).
    QCoro::Task<QStringList> capabilities();

    QDBusConnection bus_;
    const QString applicationName_;
    QHash<uint, QString> callIds_;  // notification id -> call id
    Broadcast<CallScreenAction> actions_;
    // Its value is not used: it only lets showIncoming() see, through a weak pointer, whether this
    // object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
