#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "base/timer.h"

namespace backend::local {

class Engine;

// The backend's side of meetings that everyone has left: a "live" meeting with nobody in its
// room for the grace time ends as "endMeetingForAll" ends it. Someone is in the room while
// their participant row was admitted within a room token's lifetime, so a member whose program
// died without leaving stops counting once their token could no longer admit them. It follows
// the live meetings and their rows and keeps one timer at the earliest moment something can
// change, on the environment's clock; with no live meeting nothing runs. Several (one per
// instance of the program) do no harm.
class EmptyMeetingCloser final {
public:
    // Longer than the media server keeps a vanished participant (60 s) plus a rejoin, so that
    // whoever drops out and comes straight back finds the meeting still running.
    static constexpr base::Millis kGrace{120'000};
    // After an end that could not be written, the next try.
    static constexpr base::Millis kRetryInterval{5'000};

    explicit EmptyMeetingCloser(std::shared_ptr<Engine> store, base::Millis grace = kGrace);
    ~EmptyMeetingCloser();
    EmptyMeetingCloser(const EmptyMeetingCloser&) = delete;
    EmptyMeetingCloser& operator=(const EmptyMeetingCloser&) = delete;

    void start();
    void stop();

    // How long ago a participant row must have been admitted to count as someone in the room.
    [[nodiscard]] static base::Millis presenceWindow();

private:
    struct Watched {
        quint64 rows = 0;
        bool known = false;  // its rows have been read once
        std::optional<base::DateTime> emptySince;
        std::optional<base::DateTime> nextStale;  // when the freshest row stops counting
    };

    void follow(const QStringList& liveIds);
    void onRows(const QString& meetingId, const QList<std::optional<base::DateTime>>& admitted);
    void arm();
    void closeDue();

    std::shared_ptr<Engine> store_;
    base::Millis grace_;
    base::Timer timer_;
    quint64 listener_ = 0;
    QHash<QString, Watched> live_;
    QHash<QString, QList<std::optional<base::DateTime>>> rows_;
};

}  // namespace backend::local
