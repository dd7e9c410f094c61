#pragma once

#include <QObject>
#include <memory>

#include "backend/backend.h"
#include "backend/connection_status.h"
#include "backend/remote/server_link.h"

namespace backend::remote {

class RemoteAuth;
class RemoteFirestore;
class RemoteFunctions;
class RemoteStorage;

// The backend as the program reaches it: a client of the backend's server, which it starts
// for the user when none runs. Every decision is the server's; this side only asks, keeps the
// sign-in's secret in the instance's own file, and follows the connection.
class RemoteBackend final : public QObject, public Backend, public ConnectionStatus {
    Q_OBJECT

public:
    explicit RemoteBackend(ServerLink::Options options, QObject* parent = nullptr);
    ~RemoteBackend() override;

    // The first connection; throws base::StateError with the reason when there is none.
    QCoro::Task<> open();

    [[nodiscard]] Firestore& firestore() override;
    [[nodiscard]] Auth& auth() override;
    [[nodiscard]] Storage& storage() override;
    [[nodiscard]] Functions& functions() override;
    [[nodiscard]] Messaging& messaging() override;

    [[nodiscard]] bool isConnected() const override;
    [[nodiscard]] base::Stream<bool> connectedChanges() override;

    [[nodiscard]] ServerLink& link() { return *link_; }
    [[nodiscard]] RemoteAuth& remoteAuth() { return *auth_; }
    [[nodiscard]] RemoteFirestore& remoteFirestore() { return *firestore_; }

private:
    std::unique_ptr<ServerLink> link_;
    std::unique_ptr<RemoteFirestore> firestore_;
    std::unique_ptr<RemoteAuth> auth_;
    std::unique_ptr<RemoteStorage> storage_;
    std::unique_ptr<RemoteFunctions> functions_;
    std::unique_ptr<Messaging> messaging_;
};

}  // namespace backend::remote
