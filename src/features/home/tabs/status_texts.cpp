#include "features/home/tabs/status_texts.h"

#include <algorithm>

#include "ui/date_format.h"

namespace {

constexpr qint64 kMinuteUs = qint64(60) * 1000000;
constexpr qint64 kHourUs = 60 * kMinuteUs;
constexpr qint64 kDayUs = 24 * kHourUs;

}  // namespace

StatusTexts::Groups StatusTexts::group(const QList<FsStatus>& statuses,
                                       const std::optional<QString>& me) {
    QList<StatusGroup> groups;  // authors in order of first appearance
    for (const FsStatus& s : statuses) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&s](const StatusGroup& g) { return g.authorId == s.authorId; });
        if (it == groups.end()) {
            groups.append(StatusGroup{s.authorId, {s}});
        } else {
            it->stories.append(s);
        }
    }
    Groups out;
    for (StatusGroup& g : groups) {
        std::stable_sort(
            g.stories.begin(), g.stories.end(),
            [](const FsStatus& a, const FsStatus& b) { return a.createdAt < b.createdAt; });
        if (me && g.authorId == *me)
            out.mine = g.stories;
        else
            out.others.append(g);
    }
    std::stable_sort(out.others.begin(), out.others.end(),
                     [](const StatusGroup& a, const StatusGroup& b) {
                         return a.stories.last().createdAt > b.stories.last().createdAt;
                     });
    return out;
}

bool StatusTexts::allViewedByMe(const QList<FsStatus>& stories, const std::optional<QString>& me) {
    if (!me) return false;
    return std::all_of(stories.begin(), stories.end(),
                       [&me](const FsStatus& s) { return s.viewedBy.contains(*me); });
}

QString StatusTexts::relative(base::DateTime created, base::DateTime now) {
    const qint64 elapsed = (now - created).count();
    if (elapsed < kMinuteUs) return QStringLiteral("just now");
    if (elapsed < kHourUs) return QString::number(elapsed / kMinuteUs) + QStringLiteral(" min ago");
    if (elapsed < kDayUs) return QString::number(elapsed / kHourUs) + QStringLiteral("h ago");
    return ui::DateFormat::format(created, u"MMM d");
}

QString StatusTexts::myStatusSubtitle(int count) {
    if (count == 0) return QStringLiteral("Tap to add status update");
    return QString::number(count) + QStringLiteral(" update") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" · tap to add more");
}

QString StatusTexts::authorTitle(const std::optional<FsUser>& author) {
    if (!author) return QStringLiteral("…");
    if (!author->displayName.isEmpty()) return author->displayName;
    return QStringLiteral("@") + author->username;
}

QString StatusTexts::emptyHint() {
    return QStringLiteral(
        "Status updates from your contacts will show up here. Tap \"My status\" to share "
        "something.");
}
