#pragma once

#include <QWidget>
#include <functional>

struct DicomWebHooks;
class DicomWebPage;
class QWebEngineView;

// The DICOM viewer: the asset page in a web view, told which scan to show once it has
// loaded, under a covering layer until that first call has run. The page comes from the pool
// (DicomWebPool) and goes back to it with the view. A renderer that ends before
// its time is told to the hooks' `failed`.
class DicomWebView final : public QWidget {
    Q_OBJECT
public:
    DicomWebView(const DicomWebHooks& hooks, QString url, QWidget* parent = nullptr);
    ~DicomWebView() override;

    [[nodiscard]] bool isReady() const { return ready_; }
    [[nodiscard]] QWebEngineView* webView() const { return view_; }
    // The script that hands the page its scan: the URL as a JSON string.
    [[nodiscard]] static QString loadScript(const QString& url);

signals:
    void readyChanged();

private:
    void onLoadFinished();

    QString url_;
    DicomWebPage* page_;
    QWebEngineView* view_;
    QWidget* cover_;
    std::function<void()> failed_;
    bool ready_ = false;
};
