#pragma once

#include <QString>
#include <optional>

namespace backend::wire {

// Where the backend's server of a backend folder keeps what its clients find it by: its
// state file (which names the socket and the process), its lock (one server per folder), the
// companion's key, and its log; all in the folder's "server" folder, which is the server's.
class ServerPlace final {
public:
    explicit ServerPlace(QString backendFolder);

    [[nodiscard]] const QString& backendFolder() const { return folder_; }
    [[nodiscard]] QString folder() const;
    [[nodiscard]] QString stateFile() const;
    [[nodiscard]] QString lockFile() const;
    [[nodiscard]] QString companionKeyFile() const;
    [[nodiscard]] QString logFile() const;
    // The socket the server listens on: in its folder, or, where that path is too long for a
    // socket's name, in a private folder of this account under the runtime or temporary folder.
    [[nodiscard]] QString socketPath() const;

    // What the state file says of a server that started.
    struct State {
        qint64 pid = 0;
        QString socket;
        int protocol = 0;
    };
    [[nodiscard]] std::optional<State> readState() const;
    void writeState(const State& state) const;

private:
    QString folder_;
};

}  // namespace backend::wire
