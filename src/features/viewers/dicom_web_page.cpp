#include "features/viewers/dicom_web_page.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>
#include <optional>

#include "features/viewers/dicom_page_scheme.h"
#include "features/viewers/dicom_scheme_handler.h"
#include "features/viewers/dicom_web_hooks.h"

namespace {

// Every request the page makes, subresources included, must stay on the program's scheme.
class SchemeOnly final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!DicomWebPage::isAllowed(info.requestUrl())) {
            qDebug().noquote() << "[dicom] refused a request to" << info.requestUrl().scheme();
            info.block(true);
        }
    }
};

// Whether a process can make a user namespace here, as the engine's sandbox does for each page.
bool userNamespacesWork() {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first of the engine's own candidates for one of its files that exists; empty: none.
QString foundIn(const char* variable, const QStringList& candidates) {
    if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable);
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

void say(const DicomWebHooks& hooks, const QString& line) {
    if (hooks.log) {
        hooks.log(line);
    } else {
        qInfo().noquote() << line;
    }
}

}  // namespace

bool DicomWebPage::prepareEngine(const DicomWebHooks& hooks) {
    static std::optional<bool> canStart;
    if (canStart) return *canStart;
    const QString helper =
        foundIn("QTWEBENGINEPROCESS_PATH",
                {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                     QStringLiteral("/QtWebEngineProcess"),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/QtWebEngineProcess")});
    const QString resources =
        foundIn("QTWEBENGINE_RESOURCES_PATH",
                {QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources")});
    if (helper.isEmpty() || !QFileInfo(helper).isExecutable() || resources.isEmpty() ||
        !QFileInfo::exists(QDir(resources).filePath(QStringLiteral("qtwebengine_resources.pak")))) {
        say(hooks, QStringLiteral("[dicom] the web engine cannot start: its helper process or "
                                  "its resources are not installed"));
        canStart = false;
        return false;
    }
    const bool asRoot = geteuid() == 0;
    if (asRoot || !userNamespacesWork()) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        say(hooks, asRoot ? QStringLiteral("[dicom] running as root: the web engine starts "
                                           "without its own sandbox (it refuses to run as root)")
                          : QStringLiteral("[dicom] no user namespaces here: the web engine "
                                           "starts without its own sandbox"));
    }
    // The view draws through Qt Quick. Drawn in software it paints as any other widget does, so
    // the window it joins keeps the surface it was made with; drawn with OpenGL, the first view
    // in a window made for raster painting makes the toolkit create that window anew, taking
    // the whole program off the screen for a moment. The engine then composites in software.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    canStart = true;
    return true;
}

void DicomWebPage::registerScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineUrlScheme scheme(DicomPageScheme::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled so that the page's fetch() reads it; not local, so it opens no file.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* DicomWebPage::makeProfile(const DicomWebHooks& hooks, QObject* owner) {
    (void)prepareEngine(hooks);
    registerScheme();
    auto* profile = new QWebEngineProfile(owner);  // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new SchemeOnly(profile));
    profile->installUrlSchemeHandler(DicomPageScheme::kScheme,
                                     new DicomSchemeHandler(hooks, profile));
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    return profile;
}

bool DicomWebPage::isAllowed(const QUrl& url) {
    return url.scheme() == QLatin1String(DicomPageScheme::kScheme) &&
           url.host() == QLatin1String(DicomPageScheme::kHost);
}

DicomWebPage::DicomWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

DicomWebPage::~DicomWebPage() = default;

bool DicomWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    return isMainFrame &&
           url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == DicomPageScheme::pageUrl();
}

QWebEnginePage* DicomWebPage::createWindow(WebWindowType) {
    return nullptr;
}

void DicomWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                            int line, const QString&) {
    qDebug().noquote() << QStringLiteral("[dicom] page line %1: ").arg(line) + message;
}
