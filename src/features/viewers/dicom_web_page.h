#pragma once

#include <QWebEnginePage>

class QWebEngineProfile;
struct DicomWebHooks;

// The DICOM viewer's web page: a private, off-the-record profile that serves the program's
// scheme and refuses every other request, file access and navigation away from the asset page.
class DicomWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    // The profile must outlive the page.
    DicomWebPage(QWebEngineProfile* profile, QObject* parent);
    ~DicomWebPage() override;

    // Makes the private profile that a DicomWebPage needs; owned by `owner`.
    [[nodiscard]] static QWebEngineProfile* makeProfile(const DicomWebHooks& hooks, QObject* owner);
    // Makes the program's scheme known to the web engine; before its first profile.
    static void registerScheme();
    // Settles how the web engine starts, before its first profile (logged once): its own
    // sandbox refuses to start as root or without user namespaces, and ends the program then,
    // so there it starts without it. False (logged) when the engine cannot start at all here
    // (its helper process or resources are missing), which would end the program as well.
    // Its views are drawn in software, so that they never change the surface of their window.
    [[nodiscard]] static bool prepareEngine(const DicomWebHooks& hooks);
    [[nodiscard]] static bool isAllowed(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
};
