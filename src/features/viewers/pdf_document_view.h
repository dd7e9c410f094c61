#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "features/viewers/loading_pages.h"

class QLabel;
class QPdfDocument;
class QPdfView;

// A PDF attachment (or an office file's PDF rendition): fetched through the document cache,
// shown page after page, fitted to the width, with zoom buttons and the current page. Page
// Down, Page Up, Home and End move through it; the pages take the focus once shown.
class PdfDocumentView final : public QWidget {
    Q_OBJECT
public:
    using State = LoadingPages::State;

    PdfDocumentView(QString url, QString name, QWidget* parent = nullptr);
    // The pages outlive this part of the widget while its children go: they must not call back.
    ~PdfDocumentView() override;

    [[nodiscard]] State state() const { return pages_->state(); }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] const QString& url() const { return url_; }
    [[nodiscard]] QPdfDocument* document() const { return document_; }
    [[nodiscard]] QPdfView* pdfView() const { return view_; }

signals:
    void stateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls for a paging key; false for any other key.
    bool scrollFor(int key);
    QCoro::Task<> load();
    void fail(const QString& text);
    void zoomBy(double factor);
    void fitWidth();
    void showPage();

    QString url_;
    QString name_;
    QPdfDocument* document_;
    QPdfView* view_;
    QLabel* pageLabel_;
    QLabel* errorLabel_;
    LoadingPages* pages_;
    QString error_;
};
