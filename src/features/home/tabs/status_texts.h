#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_status.h"
#include "core/firestore/fs_user.h"

// The stories of one author, oldest first.
struct StatusGroup final {
    QString authorId;
    QList<FsStatus> stories;
    friend bool operator==(const StatusGroup&, const StatusGroup&) = default;
};

// The status tab's grouping and texts, without widgets.
class StatusTexts final {
public:
    StatusTexts() = delete;

    struct Groups final {
        QList<FsStatus> mine;       // oldest first
        QList<StatusGroup> others;  // by each author's newest story, newest first
    };
    [[nodiscard]] static Groups group(const QList<FsStatus>& statuses,
                                      const std::optional<QString>& me);
    // Every story lists me among its viewers (false without me).
    [[nodiscard]] static bool allViewedByMe(const QList<FsStatus>& stories,
                                            const std::optional<QString>& me);
    // "just now", minutes and " min ago", hours and "h ago", else "MMM d".
    [[nodiscard]] static QString relative(base::DateTime created, base::DateTime now);
    [[nodiscard]] static QString myStatusSubtitle(int count);
    [[nodiscard]] static QString authorTitle(const std::optional<FsUser>& author);
    [[nodiscard]] static QString emptyHint();
    [[nodiscard]] static QString errorText(const QString& error) {
        return QStringLiteral("Couldn't load statuses: ") + error;
    }
};
