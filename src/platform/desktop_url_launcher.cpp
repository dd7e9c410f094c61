/*
 * Decides whether a link may and can be opened, and hands it to the desktop. The question about a
 * handler is answered by reading the association files in the configuration and application
 * folders; opening goes through QDesktopServices. The settings link takes its own path in both
 * cases: it looks for a known settings program and starts it. The URL policy itself is in
 * isAllowed().
 */
#include "platform/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include "base/log.h"

namespace platform {
namespace {

constexpr char kTag[] = "[platform] ";

// Scans one association file for a key with a non-empty value. A file that cannot be opened counts
// as naming no handler, which is normal because many of the searched folders have none.
bool fileNamesHandler(const QString& path, const QString& mimeKey) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    bool inAssociations = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Each header switches the state, so entries under other headings, such as [Removed
            // Associations], are not taken for handlers.
            inAssociations = line == QLatin1String("[Default Applications]") ||
                             line == QLatin1String("[Added Associations]") ||
                             line == QLatin1String("[MIME Cache]");
            continue;
        }
        if (!inAssociations) continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0 || line.left(eq).trimmed() != mimeKey) continue;
        // "browser.desktop;" names a handler. A bare ";" is empty once the separators are gone,
        // and the scan goes on to later lines.
        if (!line.mid(eq + 1).trimmed().remove(u';').isEmpty()) return true;
    }
    return false;
}

}  // namespace

// The folder lists are fixed here, but the files are read at each query, so a handler installed
// while the program runs is noticed.
DesktopUrlLauncher::DesktopUrlLauncher()
    : configDirs_(QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)),
      applicationDirs_(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {}

bool DesktopUrlLauncher::hasSchemeHandler(const QString& scheme, const QStringList& configDirs,
                                          const QStringList& applicationDirs) {
    // The key is compared with case, so the scheme is lowered first: "HTTPS" looks for
    // x-scheme-handler/https.
    const QString key = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    for (const QString& dir : configDirs) {
        if (fileNamesHandler(dir + QStringLiteral("/mimeapps.list"), key)) return true;
    }
    for (const QString& dir : applicationDirs) {
        if (fileNamesHandler(dir + QStringLiteral("/mimeapps.list"), key) ||
            fileNamesHandler(dir + QStringLiteral("/mimeinfo.cache"), key)) {
            return true;
        }
    }
    return false;
}

std::optional<QStringList> DesktopUrlLauncher::notificationSettingsCommand(
    const QStringList& path) {
    // The order is the preference: the first program found wins, even if several are installed. A
    // null argument means the program is started without one.
    const struct {
        const char* program;
        const char* argument;
    } known[] = {{"gnome-control-center", "notifications"},
                 {"systemsettings", "kcm_notifications"},
                 {"systemsettings5", "kcm_notifications"},
                 {"xfce4-notifyd-config", nullptr}};
    for (const auto& k : known) {
        // With an empty `path` findExecutable() searches the PATH variable; a list given by the
        // caller replaces it.
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(k.program), path);
        if (found.isEmpty()) continue;
        QStringList command{found};
        if (k.argument) command << QString::fromLatin1(k.argument);
        return command;
    }
    return std::nullopt;
}

bool DesktopUrlLauncher::hasHandler(const QString& scheme) const {
    return hasSchemeHandler(scheme, configDirs_, applicationDirs_);
}

QCoro::Task<bool> DesktopUrlLauncher::canOpen(QUrl url, LinkKind kind) {
    // No settings page per program here: the desktop's notification settings, where it has them.
    if (kind == LinkKind::appSettings) co_return notificationSettingsCommand().has_value();
    co_return isAllowed(url, kind) && hasHandler(url.scheme());
}

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url, LinkKind kind) {
    if (!isAllowed(url, kind)) {
        // The scheme only: the rest of a link may carry a code or a message.
        base::log(QString::fromLatin1(kTag) +
                  QStringLiteral("refused to open a \"%1\" link").arg(url.scheme()));
        co_return false;
    }
    if (kind == LinkKind::appSettings) {
        const std::optional<QStringList> command = notificationSettingsCommand();
        // True means that the program was started, not that its page appeared. It runs detached
        // and so outlives this one. Without a known settings program the result is false.
        co_return command&& QProcess::startDetached(command->first(), command->mid(1));
    }
    co_return QDesktopServices::openUrl(url);
}

}  // namespace platform
