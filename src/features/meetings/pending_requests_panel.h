#pragma once

#include <QFrame>
#include <QList>

#include "core/firestore/fs_meeting.h"

class QLabel;
class QVBoxLayout;

// The host's and co-hosts' card of people asking to join: one row each, with Decline and an
// Admit menu (as attendee, or as speaker / guest). Hidden while nobody waits.
class PendingRequestsPanel final : public QFrame {
    Q_OBJECT
public:
    explicit PendingRequestsPanel(QWidget* parent = nullptr);

    void setRequests(const QList<JoinRequest>& requests);
    [[nodiscard]] const QList<JoinRequest>& requests() const { return requests_; }
    [[nodiscard]] QLabel* heading() const { return heading_; }

    // The badge letter and the two name lines of a request.
    [[nodiscard]] static QString initialOf(const JoinRequest& request);
    [[nodiscard]] static QString nameOf(const JoinRequest& request);
    [[nodiscard]] static QString handleLineOf(const JoinRequest& request);

signals:
    void admitRequested(const QString& uid, bool asGuest);
    void declineRequested(const QString& uid);

private:
    [[nodiscard]] QWidget* row(const JoinRequest& request);

    QList<JoinRequest> requests_;
    QLabel* heading_;
    QVBoxLayout* rows_;
};
