#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/timer.h"
#include "core/firestore/fs_status.h"
#include "core/firestore/fs_user.h"
#include "theme/app_theme.h"

// One author's stories shown one after another, each for its display time, without
// widgets: the story shown, the fill of its segment, pause, moves, the author and one
// closing. The viewer plays the list it was given; it does not follow the database.
class StatusViewerState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kImageTime{5000};
    static constexpr base::Millis kTextTime{4000};
    static constexpr base::Millis kTick{50};  // how often a running segment repaints
    static constexpr quint32 kDefaultBackground = AppTheme::kBrandGreen;
    static constexpr double kCloseFlingSpeed = 300.0;  // logical pixels per second, downwards

    // `statuses` must not be empty; `initialIndex` is clamped into it.
    StatusViewerState(QList<FsStatus> statuses, QString authorUid, int initialIndex,
                      QObject* parent = nullptr);

    // Reads the author and starts the first story.
    void start();

    [[nodiscard]] const QList<FsStatus>& statuses() const { return statuses_; }
    [[nodiscard]] int index() const { return index_; }
    [[nodiscard]] const FsStatus& current() const { return statuses_.at(index_); }
    [[nodiscard]] bool amAuthor() const { return amAuthor_; }
    [[nodiscard]] bool isPaused() const { return paused_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    // The fill of segment i: full before the current story, running on it, empty after.
    [[nodiscard]] double segmentFill(int i) const;
    [[nodiscard]] const std::optional<FsUser>& author() const { return author_; }
    // The display name, "@" and the username without one, "…" while the author is unread.
    [[nodiscard]] QString authorName() const;
    // The current story's media URL when it is one of our storage's; nothing else is loaded.
    [[nodiscard]] std::optional<QString> loadableMediaUrl() const;
    // Who has seen a story, without its author.
    [[nodiscard]] static QStringList viewersOf(const FsStatus& status);

    void next();
    void prev();
    void setPaused(bool paused);
    // Closes once; later requests (timer, tap, fling) do nothing.
    void close();
    // A tap at `x` on a screen `width` wide: the left third goes back, the rest forward.
    void tapAt(double x, double width);
    // A vertical drag released at `speed` (positive downwards).
    void flingReleased(double speed);

    [[nodiscard]] static base::Millis displayTime(const FsStatus& status);
    [[nodiscard]] static QString relative(base::DateTime time, base::DateTime now);
    [[nodiscard]] static QString viewersLabel(int count);
    [[nodiscard]] static QString viewersSummary(int count);

signals:
    void storyChanged();
    void progressChanged();
    void authorChanged();
    void closeRequested();

private:
    void markViewedAndStart();
    void run();
    [[nodiscard]] base::Millis elapsed() const;
    QCoro::Task<> loadAuthor();

    QList<FsStatus> statuses_;
    QString authorUid_;
    int index_ = 0;
    bool amAuthor_ = false;
    bool paused_ = false;
    bool closed_ = false;
    std::optional<FsUser> author_;
    base::Millis elapsedBefore_{0};  // of the current story, up to the last pause
    base::DateTime runningSince_;
    base::Timer end_;
    base::Timer tick_;
};
