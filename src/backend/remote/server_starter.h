#pragma once

#include <QString>

namespace backend::remote {

// Starts the backend's server of a backend folder for this account, detached from the
// process that asks, so that it outlives it and serves every program and companion of the
// folder. Two started at once leave one (the server holds the folder's lock). The server
// starts with a clean environment: what a client runs under (a shifted clock, preloaded
// libraries) is not the backend's.
class ServerStarter final {
public:
    // `program` empty: zelqo-server beside this program, else where the build put it, else on PATH.
    ServerStarter(QString backendFolder, QString program = QString());

    // False with the reason when the program cannot be found or started; `pid`, when given,
    // is the started process's.
    bool start(QString* problem, qint64* pid = nullptr) const;
    // Whether a process still runs.
    [[nodiscard]] static bool alive(qint64 pid);
    // The reason a server that ended at its start gave as its last word, if it gave one.
    [[nodiscard]] QString lastWord() const;
    // Whether the server the folder's state file names still runs.
    [[nodiscard]] bool running() const;
    // The end of the server's log, for a failure's message.
    [[nodiscard]] QString logTail(int lines = 8) const;
    [[nodiscard]] QString program() const;

private:
    QString folder_;
    QString program_;
};

}  // namespace backend::remote
