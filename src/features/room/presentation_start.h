#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

// How starting a presentation ended, for the room to say.
struct PresentationStart final {
    enum class Outcome { Started, Cancelled, Notice, Failed };
    Outcome outcome = Outcome::Cancelled;
    QString text;     // the notice or the failure's snack bar
    int seconds = 0;  // how long the text stays
};

// Picks a deck, uploads it under the meeting's folder, has it converted to PDF unless it is
// one, and announces it in the meeting document. The room guards against a second start
// while one runs.
QCoro::Task<PresentationStart> startPresentation(QString meetingId, QString myUid);
