#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class LinkedDevicesState;
class QLabel;
class QVBoxLayout;

// The other devices of my account: the computers linked to it (unlinked after a
// confirmation, which signs them out) and the devices registered for push messages
// (signed out after a confirmation).
class LinkedDevicesScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LinkedDevicesScreen(QWidget* parent = nullptr);

    [[nodiscard]] LinkedDevicesState& state() const { return *state_; }
    // The sections as drawn now, for tests: the row titles and subtitles.
    [[nodiscard]] QStringList computerRows() const;
    [[nodiscard]] QStringList deviceRows() const;
    [[nodiscard]] QString emptyText() const;

    QCoro::Task<> unlink(QString deviceId, QString name, bool thisDevice);
    QCoro::Task<> revoke(QString token);

private:
    void renderComputers();
    void renderDevices();

    LinkedDevicesState* state_;
    QWidget* computers_;
    QVBoxLayout* computerRows_;
    QWidget* devices_;
    QVBoxLayout* deviceRows_;
    QLabel* empty_;
    QWidget* spinner_;
};
