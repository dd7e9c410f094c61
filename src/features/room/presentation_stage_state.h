#pragma once

#include <qcoro/qcorotask.h>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <optional>

#include "core/meetings/presentation_repo.h"

class QPdfDocument;

// The slides of the running presentation: downloads the deck's PDF once per file, renders
// the shown page on demand and keeps the pages it rendered. The page comes from the shared
// meeting document, so it is kept within the deck before it is rendered or offered.
class PresentationStageState final : public QObject {
    Q_OBJECT
public:
    explicit PresentationStageState(QObject* parent = nullptr);
    ~PresentationStageState() override;

    // A new presentation or page from the meeting; the same file only changes the page.
    void show(const FsPresentation& presentation, bool isPresenter);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return loadError_; }
    // The shown page's picture, once rendered.
    [[nodiscard]] std::optional<QImage> pageImage() const;
    [[nodiscard]] int page() const;
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] bool isPresenter() const { return isPresenter_; }
    [[nodiscard]] bool canGoBack() const { return page() > 1; }
    [[nodiscard]] bool canGoForward() const;
    [[nodiscard]] QString fileName() const { return presentation_.fileName; }
    // "Page 3" for the presenter, "deck.pdf · slide 3" for everyone else.
    [[nodiscard]] QString pageText() const;
    [[nodiscard]] QString viewerText() const;
    [[nodiscard]] int renderedPages() const { return static_cast<int>(cache_.size()); }

    // The presenter's arrows; the room writes the page.
    void next();
    void previous();

signals:
    void changed();
    void pageRequested(int page);

private:
    static QCoro::Task<> load(QPointer<PresentationStageState> self, QString fileUrl);
    void renderPage(int page);
    // Once the PDF has been read (at once for a buffer, or later).
    void finishLoad();

    FsPresentation presentation_;
    bool isPresenter_ = false;
    bool loading_ = true;
    std::optional<QString> loadError_;
    QByteArray pdfBytes_;
    QBuffer buffer_;
    QPdfDocument* document_;
    QHash<int, QImage> cache_;
};
