#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "base/subscription.h"
#include "core/firestore/fs_published_session.h"

// The meeting library's live list of published recordings, without widgets. Owned by the
// library page.
class PastSessionsState final : public QObject {
    Q_OBJECT
public:
    enum class View { Waiting, Error, Empty, List };

    explicit PastSessionsState(QObject* parent = nullptr);

    void start();
    [[nodiscard]] View view() const { return view_; }
    [[nodiscard]] const QList<FsPublishedSession>& sessions() const { return sessions_; }
    // "Couldn't load the library: " and the failure; nothing is retried while the page is open.
    [[nodiscard]] const QString& errorText() const { return errorText_; }

signals:
    void changed();

private:
    View view_ = View::Waiting;
    QList<FsPublishedSession> sessions_;
    QString errorText_;
    base::Subscription sessionsSub_;
};
