#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

// The privacy choices of an account as it holds them in its own document, the ones others are
// served; only the owner reads them. A mode is none where the account never stored one.
struct AccountPrivacy final {
    std::optional<QString> lastSeen;
    QStringList lastSeenExcept;
    std::optional<QString> status;
    QStringList statusExcept;
    QStringList statusOnly;

    // What others are served while a mode is unset.
    [[nodiscard]] QString lastSeenMode() const;
    [[nodiscard]] QString statusMode() const;

    [[nodiscard]] static AccountPrivacy fromMap(const backend::Fields& fields, const QString& uid);
    friend bool operator==(const AccountPrivacy&, const AccountPrivacy&) = default;
};

// A user profile as read from users/{uid}. Built anew for every snapshot; fields of another
// kind than expected fail the read (RecordFormatError).
struct FsUser final {
    QString uid;
    QString phoneE164;  // E.164 number; an e-mail address for an account without a phone
    QString username;   // lower case; a new account's temporary one begins "user_"
    QString displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> about;
    std::optional<QString> email;
    std::optional<QString> institution;
    std::optional<QString> mciRegistration;
    bool isOnline = false;
    std::optional<base::DateTime> lastSeenAt;
    std::optional<base::DateTime> createdAt;
    bool verified = false;
    bool autoApproved = false;
    std::optional<QString> autoApprovedReason;
    std::optional<base::DateTime> verifiedAt;
    std::optional<QString> verifiedBy;
    std::optional<base::DateTime> profileCompletedAt;
    AccountPrivacy privacy;  // empty in another member's profile

    // A snapshot without data reads as an empty field map.
    [[nodiscard]] static FsUser fromDoc(const backend::DocumentSnapshot& doc);
    [[nodiscard]] static FsUser fromMap(const backend::Fields& fields, const QString& uid);
    // The fields the program writes back; server-owned times are left out.
    [[nodiscard]] backend::Fields toMap() const;

    // The profile form still has to be filled in before the home screen.
    [[nodiscard]] bool needsProfileSetup() const;
    // Online flag set and a presence write less than 120 s ago by the local clock.
    [[nodiscard]] bool isOnlineNow() const;

    friend bool operator==(const FsUser&, const FsUser&) = default;
};
