#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

enum class FsStatusType { Text, Image };  // stored by name

[[nodiscard]] QString statusTypeName(FsStatusType type);

// One status story: statuses/{statusId}. Active for 24 h from posting.
struct FsStatus final {
    QString id;  // the document id
    QString authorId;
    FsStatusType type = FsStatusType::Text;
    std::optional<QString> body;
    std::optional<quint32> bgColor;  // 32-bit ARGB
    std::optional<QString> mediaUrl;
    std::optional<QString> caption;
    QStringList viewedBy;
    base::DateTime createdAt;
    base::DateTime expiresAt;
    std::optional<QString> audienceMode;  // "contacts", "contacts_except", "only_share_with"
    QStringList audienceExcept;
    QStringList audienceOnly;

    [[nodiscard]] static FsStatus fromDoc(const backend::DocumentSnapshot& doc);
    [[nodiscard]] backend::Fields toMap() const;

    friend bool operator==(const FsStatus&, const FsStatus&) = default;
};
