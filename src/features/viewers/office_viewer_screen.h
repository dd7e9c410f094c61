#pragma once

#include <QWidget>

class OfficeViewerState;
class PdfDocumentView;
class QLabel;
class QStackedLayout;

// An office attachment: the backend's PDF rendition once it exists, meanwhile "Preparing
// preview" or the conversion's failure with "Try again"; the original can always be shared
// or opened in another application.
class OfficeViewerScreen final : public QWidget {
    Q_OBJECT
public:
    OfficeViewerScreen(QString url, QString name, QString chatId, QString messageId,
                       QWidget* parent = nullptr);
    ~OfficeViewerScreen() override;

    [[nodiscard]] OfficeViewerState* state() const { return state_; }
    [[nodiscard]] PdfDocumentView* pdfView() const { return pdf_; }
    [[nodiscard]] QString errorText() const;

    void shareOriginal();
    void openInAnotherApp();

private:
    void sync();
    QWidget* makeLoadingPanel();
    QWidget* makeErrorPanel();

    const QString url_;
    const QString name_;
    OfficeViewerState* state_;
    QStackedLayout* stack_;
    QLabel* errorLabel_ = nullptr;
    PdfDocumentView* pdf_ = nullptr;
};
