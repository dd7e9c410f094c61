#include "features/viewers/dicom_web_page.h"

#include <QDebug>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>

#include "features/viewers/dicom_scan_source.h"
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

}  // namespace

void DicomWebPage::registerScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineUrlScheme scheme(DicomScanSource::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled so that the page's fetch() reads it; not local, so it opens no file.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* DicomWebPage::makeProfile(const DicomWebHooks& hooks, QObject* owner) {
    registerScheme();
    auto* profile = new QWebEngineProfile(owner);  // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new SchemeOnly(profile));
    profile->installUrlSchemeHandler(DicomScanSource::kScheme,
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
    return url.scheme() == QLatin1String(DicomScanSource::kScheme) &&
           url.host() == QLatin1String(DicomScanSource::kHost);
}

DicomWebPage::DicomWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

DicomWebPage::~DicomWebPage() = default;

bool DicomWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    return isMainFrame &&
           url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == DicomScanSource::pageUrl();
}

QWebEnginePage* DicomWebPage::createWindow(WebWindowType) {
    return nullptr;
}

void DicomWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                            int line, const QString&) {
    qDebug().noquote() << QStringLiteral("[dicom] page line %1: ").arg(line) + message;
}
