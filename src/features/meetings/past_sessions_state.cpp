/*
 * Turns the live query for published sessions into a view value, a list and an error text, all
 * stored before `changed` goes out, so listeners read the new values.
 */
#include "features/meetings/past_sessions_state.h"

#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/events_repo.h"

PastSessionsState::PastSessionsState(QObject* parent) : QObject(parent) {}

void PastSessionsState::start() {
    sessionsSub_ = EventsRepo::instance().watchPublishedSessions().listen(
        [this](const QList<FsPublishedSession>& sessions) {
            sessions_ = sessions;
            view_ = sessions.isEmpty() ? View::Empty : View::List;
            emit changed();
        },
        [this](std::exception_ptr e) {
            // sessions_ keeps the last good list after a failure.
            view_ = View::Error;
            errorText_ = QStringLiteral("Couldn't load the library: ") + failureWords(e);
            emit changed();
        });
}
