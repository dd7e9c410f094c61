#pragma once

#include <QLabel>
#include <QString>
#include <optional>

#include "base/date_time.h"

// The line under the conversation's title: "typing…" while someone else types, else
// "online", else the last-seen phrase, else the fallback text. The typing value comes from
// the conversation's state, whose typing list is evaluated again every 2 s, so the
// last-seen phrase keeps up with the clock.
class SubtitleLine final : public QLabel {
    Q_OBJECT
public:
    explicit SubtitleLine(QString fallback, QWidget* parent = nullptr);

    // The peer's last-seen time (none in a group); "online" while it is under 120 s old.
    void setLastSeen(std::optional<base::DateTime> lastSeen);
    // Every evaluation of the typing list, changed or not: the phrase is worked out again.
    void setTyping(bool typing);
    [[nodiscard]] bool someoneTyping() const { return typing_; }

private:
    void refresh();

    QString fallback_;
    std::optional<base::DateTime> lastSeen_;
    bool typing_ = false;
};
