/*
 * Keeps the position, timing and pause state of a run of stories, and signals the screen when to
 * redraw or close. Each story starts through markViewedAndStart(), which zeroes the elapsed time
 * and lets run() arm two timers: end_ moves on to the next story, tick_ asks for progress
 * repaints. Elapsed time is what was saved at the last pause plus the clock time since
 * runningSince_. Once closed_ is set, navigation and pause calls return at once, so
 * closeRequested() is emitted a single time.
 */
#include "features/status/status_viewer_state.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "core/firestore/statuses_repo.h"
#include "core/firestore/users_repo.h"

StatusViewerState::StatusViewerState(QList<FsStatus> statuses, QString authorUid, int initialIndex,
                                     QObject* parent)
    : QObject(parent), statuses_(std::move(statuses)), authorUid_(std::move(authorUid)) {
    // An empty list would give the clamp an upper bound of -1, below its lower bound. With 3
    // stories, an initialIndex of 9 becomes 2 and -1 becomes 0.
    Q_ASSERT(!statuses_.isEmpty());
    index_ = std::clamp(initialIndex, 0, static_cast<int>(statuses_.size()) - 1);
    const std::optional<QString> me = UsersRepo::instance().currentUid();
    amAuthor_ = me && !authorUid_.isEmpty() && *me == authorUid_;
}

void StatusViewerState::start() {
    base::runDetached(loadAuthor(), QStringLiteral("[status] author "));
    markViewedAndStart();
}

// Stories before the current one are full and later ones empty. The current one is elapsed time
// over display time, clamped because the clock can pass the end before end_ fires.
double StatusViewerState::segmentFill(int i) const {
    if (i < index_) return 1.0;
    if (i > index_) return 0.0;
    const double total = static_cast<double>(displayTime(current()).count());
    return std::clamp(static_cast<double>(elapsed().count()) / total, 0.0, 1.0);
}

QString StatusViewerState::authorName() const {
    if (!author_) return QStringLiteral("…");
    if (!author_->displayName.isEmpty()) return author_->displayName;
    return QLatin1Char('@') + author_->username;
}

std::optional<QString> StatusViewerState::loadableMediaUrl() const {
    const std::optional<QString>& url = current().mediaUrl;
    if (!url || url->isEmpty() || !StatusesRepo::instance().isStoryMediaUrl(*url))
        return std::nullopt;
    return url;
}

QStringList StatusViewerState::viewersOf(const FsStatus& status) {
    QStringList viewers = status.viewedBy;
    viewers.removeAll(status.authorId);
    return viewers;
}

void StatusViewerState::next() {
    if (closed_) return;
    if (index_ + 1 < statuses_.size()) {
        ++index_;
        emit storyChanged();
        markViewedAndStart();
        return;
    }
    close();
}

void StatusViewerState::prev() {
    if (closed_) return;
    if (index_ > 0) {
        --index_;
        emit storyChanged();
    }
    // Runs on the first story too: with nothing to go back to, that story restarts from the
    // beginning.
    markViewedAndStart();
}

void StatusViewerState::setPaused(bool paused) {
    if (closed_ || paused == paused_) return;
    if (paused) {
        // Must be read before paused_ is set: while paused, elapsed() returns elapsedBefore_
        // alone, and the time since runningSince_ would be lost.
        elapsedBefore_ = elapsed();
        paused_ = true;
        end_.stop();
        tick_.stop();
    } else {
        paused_ = false;
        run();
    }
    emit progressChanged();
}

void StatusViewerState::close() {
    if (closed_) return;
    closed_ = true;
    end_.stop();
    tick_.stop();
    emit closeRequested();
}

void StatusViewerState::tapAt(double x, double width) {
    if (x < width / 3.0)
        prev();
    else
        next();
}

void StatusViewerState::flingReleased(double speed) {
    if (speed > kCloseFlingSpeed) close();
}

base::Millis StatusViewerState::displayTime(const FsStatus& status) {
    return status.type == FsStatusType::Image ? kImageTime : kTextTime;
}

QString StatusViewerState::relative(base::DateTime time, base::DateTime now) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now - time).count();
    // Also covers a time ahead of now, where seconds is negative. Further down the division drops
    // the remainder, so 5400 seconds reads "1h ago".
    if (seconds < 60) return QStringLiteral("just now");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral("h ago");
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(time.toLocalTime(), QStringLiteral("MMM d"));
}

QString StatusViewerState::viewersLabel(int count) {
    return count == 0 ? QStringLiteral("No views yet")
                      : QStringLiteral("Seen by ") + QString::number(count);
}

QString StatusViewerState::viewersSummary(int count) {
    if (count == 0) return QStringLiteral("No one's seen this yet.");
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" person has") : QStringLiteral(" people have")) +
           QStringLiteral(" seen this status.");
}

void StatusViewerState::markViewedAndStart() {
    // My own viewing is not one of my viewers.
    if (!amAuthor_)
        base::runDetached(StatusesRepo::instance().markViewed(current().id),
                          QStringLiteral("[status] mark viewed "));
    elapsedBefore_ = base::Millis(0);
    paused_ = false;
    run();
    emit progressChanged();
}

void StatusViewerState::run() {
    runningSince_ = base::Clock::instance().now();
    // Only the remaining time is armed: a 5 s story paused after 2 s runs for 3 s more. The floor
    // of zero below keeps the interval from going negative.
    const base::Millis rest = displayTime(current()) - elapsedBefore_;
    end_.start(std::max(rest, base::Millis(0)), [this] { next(); });
    tick_.start(
        kTick, [this] { emit progressChanged(); }, true);
}

base::Millis StatusViewerState::elapsed() const {
    if (paused_) return elapsedBefore_;
    return elapsedBefore_ +
           std::chrono::duration_cast<base::Millis>(base::Clock::instance().now() - runningSince_);
}

QCoro::Task<> StatusViewerState::loadAuthor() {
    // The viewer may be closed while the fetch runs. An empty result leaves author_ unset, and
    // authorName() goes on returning the ellipsis.
    QPointer<StatusViewerState> self(this);
    std::optional<FsUser> user = co_await UsersRepo::instance().fetchById(authorUid_);
    if (!self) co_return;
    author_ = std::move(user);
    emit authorChanged();
}
