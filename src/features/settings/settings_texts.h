#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "platform/device_auth.h"
#include "ui/glyph.h"

struct FsUser;
enum class ThemeMode;

// The texts the settings pages derive from stored values; free of widgets so that the
// tables can be checked directly.
namespace settings_texts {

// The hub's profile card.
[[nodiscard]] QString profileTitle(const std::optional<FsUser>& me);
[[nodiscard]] QString profileSubtitle(const std::optional<FsUser>& me);
[[nodiscard]] QString themeModeLabel(ThemeMode mode);
[[nodiscard]] ui::Glyph themeModeGlyph(ThemeMode mode);
// The invitation with the handle ("" after the "@" without a username).
[[nodiscard]] QString inviteText(const QString& username, const QString& specialists,
                                 const QString& siteUrl);

// The account page's summaries.
[[nodiscard]] QString lastSeenLabel(const QString& mode);
[[nodiscard]] QString statusPrivacyLabel(const QString& mode);

// The app lock's unlock method: the first enrolled biometric kind, else the device's own
// credential.
[[nodiscard]] QString unlockMethodLabel(const QList<platform::BiometricKind>& kinds,
                                        const QString& deviceCredential);

// The chats page.
[[nodiscard]] QString chatThemeLabel(const QString& theme);
[[nodiscard]] QString ttlLabel(int hours);

// Storage: "Measuring…" while there is no size yet.
[[nodiscard]] QString formatBytes(std::optional<qint64> size);

// Linked devices: the age of a time against `now`; `absent` when there is no time.
[[nodiscard]] QString relativeAge(const std::optional<base::DateTime>& time,
                                  const base::DateTime& now,
                                  const QString& absent = QStringLiteral("recently"));
struct DevicePlatform {
    QString label;
    ui::Glyph glyph;
};
[[nodiscard]] DevicePlatform devicePlatform(const QString& platform);
// A linked computer's second line, enough to tell two of the same name apart: "This device"
// for the one in use, its platform, and when it was linked, to the minute.
[[nodiscard]] QString linkedComputerSubtitle(bool thisDevice,
                                             const std::optional<QString>& platform,
                                             const std::optional<base::DateTime>& linkedAt,
                                             const base::DateTime& now);

// The scanner's message for a failed approval.
[[nodiscard]] QString linkFailure(const QString& errorText);

// The change of number's message for an authentication error.
[[nodiscard]] QString numberChangeFailure(const QString& code, const QString& message);

}  // namespace settings_texts
