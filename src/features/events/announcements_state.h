#pragma once

#include <QList>
#include <QObject>

#include "base/subscription.h"
#include "core/firestore/fs_announcement.h"

// The announcements page's live list, without widgets. Owned by the page.
class AnnouncementsState final : public QObject {
    Q_OBJECT
public:
    // Waiting for the first list, nothing to show (also after a failed query), or the cards.
    enum class View { Waiting, Empty, List };

    explicit AnnouncementsState(QObject* parent = nullptr);

    void start();
    [[nodiscard]] View view() const { return view_; }
    [[nodiscard]] const QList<FsAnnouncement>& announcements() const { return announcements_; }

signals:
    void changed();

private:
    void show(const QList<FsAnnouncement>& announcements);

    View view_ = View::Waiting;
    QList<FsAnnouncement> announcements_;
    base::Subscription announcementsSub_;
};
