#pragma once

#include <QList>

#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_announcement.h"
#include "core/firestore/fs_event.h"
#include "core/firestore/fs_published_session.h"

// Live views of what is published for the whole community: announcements and the events that
// have not yet passed. Read only; keeps no state.
class EventsRepo final {
public:
    EventsRepo();
    [[nodiscard]] static EventsRepo& instance();

    // The 50 newest announcements, newest first, without the inactive ones.
    [[nodiscard]] base::Stream<QList<FsAnnouncement>> watchAnnouncements();
    // Published events that end (or, without an end, start) after six hours before the moment
    // the stream is made; the 100 that start first, in start order.
    [[nodiscard]] base::Stream<QList<FsEvent>> watchUpcomingEvents();
    // The 100 most recently published recordings, newest first; one without "publishedAt" is
    // not listed, one whose "publishedAt" is null comes last.
    [[nodiscard]] base::Stream<QList<FsPublishedSession>> watchPublishedSessions();

private:
    const FirestorePaths paths_;
};
