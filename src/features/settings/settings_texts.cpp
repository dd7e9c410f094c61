/*
 * Turns stored values, error codes, sizes and times into the words and icons the settings pages
 * show. The functions keep no state, and those that deal with ages take the current time as an
 * argument, so equal input gives equal text apart from the local time zone. Values they don't
 * recognise fall through to a default label or are shown as they are, so a new stored value still
 * yields a text.
 */
#include "features/settings/settings_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "core/firestore/fs_user.h"
#include "theme/theme_controller.h"

namespace settings_texts {
namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
constexpr qint64 kGiB = kMiB * 1024;

}  // namespace

// Takes the display name, then the handle, then a prompt; an empty name counts as missing.
QString profileTitle(const std::optional<FsUser>& me) {
    if (me && !me->displayName.isEmpty()) return me->displayName;
    if (me && !me->username.isEmpty()) return u'@' + me->username;
    return QStringLiteral("Add your name");
}

QString profileSubtitle(const std::optional<FsUser>& me) {
    // Trimmed first, so a status line of blanks counts as empty: with the username "kit" it gives
    // "@kit · Available".
    const QString about = me && me->about ? me->about->trimmed() : QString();
    const QString line = about.isEmpty() ? QStringLiteral("Available") : about;
    if (me && !me->username.isEmpty()) return u'@' + me->username + QStringLiteral(" · ") + line;
    return line;
}

QString themeModeLabel(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Dark:
            return QStringLiteral("Dark");
        case ThemeMode::Light:
            return QStringLiteral("Light");
        // Leaves the switch for the shared return below, which also catches a number outside the
        // enum. Having no default case lets the compiler warn about a mode added later.
        case ThemeMode::System:
            break;
    }
    return QStringLiteral("Match system");
}

ui::Glyph themeModeGlyph(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Dark:
            return ui::Glyph::DarkMode;
        case ThemeMode::Light:
            return ui::Glyph::LightMode;
        case ThemeMode::System:
            break;
    }
    return ui::Glyph::AutoBrightness;
}

// Only the first piece goes through arg(); the username and address are appended afterwards, so a
// "%1" inside them stays untouched.
QString inviteText(const QString& username, const QString& specialists, const QString& siteUrl) {
    return QStringLiteral("I'm on Zelqo, secure messaging for %1. Find me at @")
               .arg(specialists.toLower()) +
           username + QStringLiteral(" or install the app: ") + siteUrl;
}

// Every value without a line of its own, the empty string included, reads as "Everyone".
QString lastSeenLabel(const QString& mode) {
    if (mode == QLatin1String("contacts")) return QStringLiteral("My contacts only");
    if (mode == QLatin1String("contacts_except")) return QStringLiteral("My contacts, except some");
    if (mode == QLatin1String("nobody")) return QStringLiteral("Nobody");
    return QStringLiteral("Everyone");
}

// The fallback differs from the last seen one: here an unknown or empty value reads as "My
// contacts".
QString statusPrivacyLabel(const QString& mode) {
    if (mode == QLatin1String("contacts_except")) return QStringLiteral("My contacts, except some");
    if (mode == QLatin1String("only_share_with")) return QStringLiteral("Only share with selected");
    return QStringLiteral("My contacts");
}

// The order of the tests decides, not the order of the list: fingerprint followed by face still
// gives "Face recognition".
QString unlockMethodLabel(const QList<platform::BiometricKind>& kinds,
                          const QString& deviceCredential) {
    using K = platform::BiometricKind;
    if (kinds.contains(K::face)) return QStringLiteral("Face recognition");
    if (kinds.contains(K::fingerprint)) return QStringLiteral("Fingerprint");
    if (kinds.contains(K::iris)) return QStringLiteral("Iris");
    // Kinds that tell only a strength get the general word, after the specific ones have been
    // ruled out.
    if (kinds.contains(K::strong) || kinds.contains(K::weak)) return QStringLiteral("Biometrics");
    return deviceCredential;
}

QString chatThemeLabel(const QString& theme) {
    if (theme == QLatin1String("dark")) return QStringLiteral("Dark");
    if (theme == QLatin1String("system")) return QStringLiteral("Follow system");
    return QStringLiteral("Light");
}

// Zero and negative hours both mean off. Whole periods get friendlier words (168 = 7 × 24, 2160 =
// 90 × 24); other values stay in hours, so 48 gives "48 hours".
QString ttlLabel(int hours) {
    if (hours <= 0) return QStringLiteral("Off — messages never auto-delete");
    if (hours == 24) return QStringLiteral("24 hours");
    if (hours == 168) return QStringLiteral("7 days");
    if (hours == 2160) return QStringLiteral("90 days");
    return QString::number(hours) + QStringLiteral(" hours");
}

// Units step by 1024: 1536 gives "1.5 KB", 5242880 gives "5.0 MB" and 1610612736 gives "1.50 GB".
// A known size of 0 is "0 B", which is different from no size yet.
QString formatBytes(std::optional<qint64> size) {
    if (!size) return QStringLiteral("Measuring…");
    const qint64 n = *size;
    if (n < kKiB) return QString::number(n) + QStringLiteral(" B");
    if (n < kMiB) return QString::number(double(n) / kKiB, 'f', 1) + QStringLiteral(" KB");
    // Tested before megabytes so that the last return is left with exactly the range between the
    // two limits.
    if (n >= kGiB) return QString::number(double(n) / kGiB, 'f', 2) + QStringLiteral(" GB");
    return QString::number(double(n) / kMiB, 'f', 1) + QStringLiteral(" MB");
}

QString relativeAge(const std::optional<base::DateTime>& time, const base::DateTime& now,
                    const QString& absent) {
    if (!time) return absent;
    // The difference counts microseconds. A time ahead of `now` comes out negative and so reads
    // "just now", which hides small clock differences between devices.
    const qint64 seconds = (now - *time).count() / 1000000;
    if (seconds < 60) return QStringLiteral("just now");
    // Whole units, rounded down: 5400 seconds give "1 hr ago", and one second short of a week
    // gives "6 d ago".
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral(" hr ago");
    if (seconds < 7 * 86400) return QString::number(seconds / 86400) + QStringLiteral(" d ago");
    // From seven days on the local calendar date is shown, in US English whatever the system's
    // language, to match the other texts.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(time->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

DevicePlatform devicePlatform(const QString& platform) {
    if (platform == QLatin1String("ios"))
        return {QStringLiteral("iPhone / iPad"), ui::Glyph::Smartphone};
    if (platform == QLatin1String("android"))
        return {QStringLiteral("Android"), ui::Glyph::Smartphone};
    if (platform == QLatin1String("web")) return {QStringLiteral("Web browser"), ui::Glyph::Globe};
    if (platform == QLatin1String("macos")) return {QStringLiteral("Mac"), ui::Glyph::Laptop};
    if (platform == QLatin1String("windows")) return {QStringLiteral("Windows"), ui::Glyph::Laptop};
    if (platform == QLatin1String("linux")) return {QStringLiteral("Linux"), ui::Glyph::Laptop};
    // An unknown platform keeps its stored name as the label, with the general devices icon. The
    // tests above are case-sensitive.
    return {platform, ui::Glyph::Devices};
}

// Joins the parts that are known, for example "This device · Mac · Linked 5 min ago (Mar 3, 2:05
// PM)". Without a link time the last part is "Linked recently".
QString linkedComputerSubtitle(bool thisDevice, const std::optional<QString>& platform,
                               const std::optional<base::DateTime>& linkedAt,
                               const base::DateTime& now) {
    QStringList parts;
    if (thisDevice) parts << QStringLiteral("This device");
    if (platform) parts << devicePlatform(*platform).label;
    QString linked = QStringLiteral("Linked ") + relativeAge(linkedAt, now);
    if (linkedAt) {
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QDateTime local = linkedAt->toLocalTime();
        // The same seven-day limit as in relativeAge, which has switched to a bare date by then;
        // the dated form replaces that instead of repeating the date in brackets. The qint64 keeps
        // the product, 604800000000, from overflowing an int.
        const bool dated = (now - *linkedAt).count() >= qint64(7) * 86400 * 1000000;
        // The age alone is the same for two computers linked the same hour.
        linked = dated ? QStringLiteral("Linked ") +
                             us.toString(local, QStringLiteral("MMM d, yyyy, h:mm AP"))
                       : linked + QStringLiteral(" (") +
                             us.toString(local, QStringLiteral("MMM d, h:mm AP")) +
                             QStringLiteral(")");
    }
    parts << linked;
    return parts.join(QStringLiteral(" · "));
}

// Searches for the codes anywhere in the text, so the surrounding words don't matter. The first
// match wins, and a text with no known code is shown in full after the prefix.
QString linkFailure(const QString& errorText) {
    if (errorText.contains(QLatin1String("not-found")))
        return QStringLiteral("No device is waiting for that code.");
    if (errorText.contains(QLatin1String("deadline-exceeded")) ||
        errorText.contains(QLatin1String("expired"))) {
        return QStringLiteral("That code expired — generate a new one on the other computer.");
    }
    if (errorText.contains(QLatin1String("permission-denied")))
        return QStringLiteral("Pairing code did not match.");
    if (errorText.contains(QLatin1String("failed-precondition")))
        return QStringLiteral("That request was already used.");
    if (errorText.contains(QLatin1String("resource-exhausted"))) {
        return QStringLiteral("Too many wrong codes. Wait a few minutes and try again.");
    }
    return QStringLiteral("Couldn't link: ") + errorText;
}

// Unlike linkFailure this compares the whole code. An unknown code shows the given message, and
// the bare code only when that message is empty.
QString numberChangeFailure(const QString& code, const QString& message) {
    if (code == QLatin1String("requires-recent-login")) {
        return QStringLiteral("For security, sign out and sign back in, then try again.");
    }
    if (code == QLatin1String("credential-already-in-use")) {
        return QStringLiteral(
            "That number is already linked to another Zelqo account. Pick a different number.");
    }
    if (code == QLatin1String("invalid-verification-code"))
        return QStringLiteral("Wrong code. Tap Resend and try again.");
    if (!message.isEmpty()) return message;
    return QStringLiteral("Failed (") + code + QStringLiteral(").");
}

}  // namespace settings_texts
