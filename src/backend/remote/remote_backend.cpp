/*
 * Builds one link to the server and the services that send their requests over it, plus a
 * messaging object that does without the link. What the server pushes is routed here by its "ev"
 * kind: snapshots and listen errors go to firestore_, sign-in and phone events to auth_, and other
 * kinds are dropped. open() makes the link connect, and the link's state feeds both isConnected()
 * and connectedChanges().
 */
#include "backend/remote/remote_backend.h"

#include <QPointer>

#include "backend/desktop_messaging.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_firestore.h"
#include "backend/remote/remote_functions.h"
#include "backend/remote/remote_storage.h"
#include "backend/wire/protocol.h"

namespace backend::remote {

// link_ has to be built first and destroyed last: the services take a reference to it, and
// RemoteFirestore still posts on it from its destructor.
RemoteBackend::RemoteBackend(ServerLink::Options options, QObject* parent)
    : QObject(parent),
      link_(std::make_unique<ServerLink>(std::move(options))),
      firestore_(std::make_unique<RemoteFirestore>(*link_)),
      auth_(std::make_unique<RemoteAuth>(*link_)),
      storage_(std::make_unique<RemoteStorage>(*link_)),
      functions_(std::make_unique<RemoteFunctions>(*link_)),
      messaging_(std::make_unique<DesktopMessaging>()) {
    link_->setEventHandler([this](const QCborMap& message) {
        const QString kind = message.value(QLatin1String("ev")).toString();
        if (kind == wire::ev::kSnapshot || kind == wire::ev::kListenError) {
            firestore_->onEvent(message);
        } else if (kind == wire::ev::kAuth || kind == wire::ev::kPhone) {
            auth_->onEvent(message);
        }
    });
}

// The handler captures this, so it is removed before the services it calls are destroyed.
RemoteBackend::~RemoteBackend() {
    link_->setEventHandler({});
}

QCoro::Task<> RemoteBackend::open() {
    co_await link_->open();
}

Firestore& RemoteBackend::firestore() {
    return *firestore_;
}
Auth& RemoteBackend::auth() {
    return *auth_;
}
Storage& RemoteBackend::storage() {
    return *storage_;
}
Functions& RemoteBackend::functions() {
    return *functions_;
}
Messaging& RemoteBackend::messaging() {
    return *messaging_;
}

bool RemoteBackend::isConnected() const {
    return link_->state() == ServerLink::State::Connected;
}

base::Stream<bool> RemoteBackend::connectedChanges() {
    ServerLink* link = link_.get();
    QPointer<ServerLink> guard(link);
    return base::Stream<bool>([link, guard](base::Stream<bool>::DataFn onData,
                                            base::Stream<bool>::ErrorFn) -> base::Subscription {
        // The stream can outlive the link; a listener that comes after that gets an empty
        // subscription.
        if (!guard) return {};
        auto context = std::make_shared<QObject>();
        QObject::connect(link, &ServerLink::stateChanged, context.get(),
                         [onData](ServerLink::State state) {
                             if (state == ServerLink::State::Connected ||
                                 state == ServerLink::State::Reconnecting)
                                 onData(state == ServerLink::State::Connected);
                         });
        auto token = std::make_shared<bool>(true);
        // In this first value anything but Reconnecting counts as connected, so it can be true
        // while isConnected() is false.
        base::detail::postGuarded(token, [guard, onData] {
            if (guard) onData(guard->state() != ServerLink::State::Reconnecting);
        });
        return base::Subscription([context, token]() mutable {
            token.reset();
            // context is the receiver of the connection, so destroying it disconnects the lambda
            // from stateChanged.
            context.reset();
        });
    });
}

}  // namespace backend::remote
