#include "features/chat/bubble_rules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "core/firestore/message_labels.h"

namespace {

bool counts(const std::optional<base::DateTime>& t, base::DateTime created) {
    return t && *t >= created;
}

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

}  // namespace

TickState BubbleRules::tickState(const FsMessage& message, const MemberTimes& readMarks,
                                 const MemberTimes& lastSeen) {
    const base::DateTime c = message.createdAt;
    bool all = !readMarks.isEmpty();
    bool any = false;
    for (const auto& [uid, at] : readMarks) {
        const bool ok = counts(at, c);
        all = all && ok;
        any = any || ok;
    }
    if (all) return TickState::Read;
    for (const auto& [uid, at] : lastSeen) any = any || counts(at, c);
    return any ? TickState::Delivered : TickState::Sent;
}

BubbleContent BubbleRules::classify(const FsMessage& m, bool mine) {
    BubbleContent c;
    if (m.isDeleted) {
        c.deleted = true;
        return c;
    }
    c.replyPreview = m.replyToBody.has_value();
    c.location = m.type == FsMsgType::Location && m.latitude.has_value();
    const bool hasUrl = m.attachmentUrl && !m.attachmentUrl->isEmpty();
    const bool running = m.uploadStatus == FsUploadStatus::Uploading;
    c.attachment = hasUrl || running || m.uploadStatus == FsUploadStatus::Failed;
    c.uploading = c.attachment && !hasUrl;
    c.body = m.body && !m.body->isEmpty() && !c.location;
    c.ticks = mine && !running;
    return c;
}

QString BubbleRules::hhmm(base::DateTime time) {
    const QDateTime local = time.toLocalTime();
    return twoDigits(local.time().hour()) + u':' + twoDigits(local.time().minute());
}

QString BubbleRules::formatBytes(qint64 size) {
    if (size < 1024) return QString::number(size) + QStringLiteral(" B");
    if (size < 1024LL * 1024) return fixed(double(size) / 1024.0, 1) + QStringLiteral(" KB");
    if (size < 1024LL * 1024 * 1024)
        return fixed(double(size) / (1024.0 * 1024.0), 1) + QStringLiteral(" MB");
    return fixed(double(size) / (1024.0 * 1024.0 * 1024.0), 2) + QStringLiteral(" GB");
}

int BubbleRules::uploadPercent(double progress) {
    return int(std::lround(std::clamp(progress * 100.0, 0.0, 100.0)));
}

bool BubbleRules::isPdf(const FsMessage& m) {
    if (m.mimeType == QStringLiteral("application/pdf")) return true;
    return m.attachmentName &&
           m.attachmentName->endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

LiveLocationPhase BubbleRules::livePhase(const FsMessage& m, base::DateTime now) {
    if (!m.liveEndsAt) return LiveLocationPhase::Static;
    if (m.type == FsMsgType::Location && !m.liveStoppedAt && now < *m.liveEndsAt)
        return LiveLocationPhase::Live;
    if (m.liveStoppedAt || now > *m.liveEndsAt) return LiveLocationPhase::Ended;
    return LiveLocationPhase::Static;
}

QString BubbleRules::liveRemaining(const FsMessage& m, base::DateTime now) {
    if (!m.liveEndsAt) return QString();
    const qint64 r = std::chrono::duration_cast<std::chrono::seconds>(*m.liveEndsAt - now).count();
    if (*m.liveEndsAt < now) return QStringLiteral("Live ended");
    if (r < 60) return QStringLiteral("Live · <1 min");
    const qint64 minutes = r / 60;
    if (minutes < 60) return QStringLiteral("Live · %1 min remaining").arg(minutes);
    return QStringLiteral("Live · %1h %2m remaining").arg(minutes / 60).arg(minutes % 60);
}

QString BubbleRules::coordinates(const FsMessage& m) {
    if (!m.latitude || !m.longitude) return QString();
    return fixed(*m.latitude, 5) + QStringLiteral(", ") + fixed(*m.longitude, 5);
}

QString BubbleRules::replyLabel(FsMsgType type) {
    return messageTypeLabel(type, LabelPlace::Reply);
}
