#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace platform {

// The single-instance hand-over: the first instance of the program listens on a local
// socket that only its user can reach; a later launch passes its file locations to it and
// leaves, and the running instance comes to the front. The socket's name differs per user and per
// data location, so a second instance started for another member (other XDG locations) runs on its
// own.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // This user's and this data location's socket name.
    [[nodiscard]] static QString defaultName();
    // The file locations among a launch's arguments (the program itself and anything that
    // is neither a "file:" URI nor an existing file are left out).
    [[nodiscard]] static QStringList locationsFromArguments(const QStringList& arguments);
    // The http and https links among a launch's arguments, as given.
    [[nodiscard]] static QStringList linksFromArguments(const QStringList& arguments);

    // Gives the locations and links to the running instance, which comes to the front;
    // false when none is listening.
    [[nodiscard]] static QCoro::Task<bool> handOver(QString name, QStringList locations,
                                                    QStringList links = {});

    // Starts listening; a stale socket of an instance that died is replaced. False when
    // another instance is listening already.
    bool listen(const QString& name);
    [[nodiscard]] bool isListening() const;

Q_SIGNALS:
    void locationsReceived(const QStringList& locations);
    void linksReceived(const QStringList& links);
    // A later launch handed over: the window should come to the front.
    void raiseRequested();

private:
    void onNewConnection();

    QLocalServer* server_;
};

}  // namespace platform
