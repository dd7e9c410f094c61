#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

class PeerProfileState;
class QVBoxLayout;

// The quick look at another member from a direct chat's header: avatar or monogram, the
// name I know them by, their number and profile name, and Block, Add, Copy number and
// Full profile.
class PeerInfoSheet final : public QWidget {
    Q_OBJECT
public:
    explicit PeerInfoSheet(QString uid, QWidget* parent = nullptr);

    [[nodiscard]] PeerProfileState& state() { return *state_; }
    // The status line under the names.
    [[nodiscard]] QString statusLine() const;
    // The headline: the contact name, else the number, else the profile name.
    [[nodiscard]] QString headline() const;

private:
    void sync();
    QCoro::Task<> confirmBlock();
    void close(const QString& then = {});

    PeerProfileState* state_;
    QVBoxLayout* outer_;
    QWidget* content_;
    QVBoxLayout* column_;
};

// Opens the sheet over the navigator of `context`; completes when it closes.
QCoro::Task<> showPeerInfoSheet(QWidget* context, QString uid);
