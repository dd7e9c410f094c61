#include "features/events/announcements_state.h"

#include "core/firestore/events_repo.h"

AnnouncementsState::AnnouncementsState(QObject* parent) : QObject(parent) {}

void AnnouncementsState::start() {
    // A failed query leaves nothing to show: the empty state, not retried while open.
    announcementsSub_ = EventsRepo::instance().watchAnnouncements().listen(
        [this](const QList<FsAnnouncement>& a) { show(a); },
        [this](std::exception_ptr) { show({}); });
}

void AnnouncementsState::show(const QList<FsAnnouncement>& announcements) {
    announcements_ = announcements;
    view_ = announcements.isEmpty() ? View::Empty : View::List;
    emit changed();
}
