/*
 * Holds the deck that is shown and turns its current page into a picture. show() either renders a
 * page of the file it already has or resets everything and starts load(), which downloads the
 * bytes and gives them to the PDF document; finishLoad() then ends the loading state. Pictures go
 * into a cache keyed by page number, where pageImage() looks them up. next() and previous() just
 * ask for a page; it moves when show() is called again.
 */
#include "features/room/presentation_stage_state.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "features/room/presentation_plan.h"

namespace {

constexpr double kPointsPerInch = 72.0;

}  // namespace

PresentationStageState::PresentationStageState(QObject* parent)
    : QObject(parent), document_(new QPdfDocument(this)) {
    connect(document_, &QPdfDocument::statusChanged, this, [this] {
        if (!pdfBytes_.isEmpty()) finishLoad();
    });
}

PresentationStageState::~PresentationStageState() = default;

void PresentationStageState::show(const FsPresentation& presentation, bool isPresenter) {
    // An empty URL does not count as the same file, so the first call goes on to the download.
    const bool sameFile =
        !presentation_.fileUrl.isEmpty() && presentation.fileUrl == presentation_.fileUrl;
    presentation_ = presentation;
    isPresenter_ = isPresenter;
    if (sameFile) {
        // While the file is still loading this renders nothing; finishLoad() later renders the
        // page stored last.
        renderPage(page());
        emit changed();
        return;
    }
    pdfBytes_.clear();  // first: closing reports a status change
    document_->close();
    buffer_.close();
    cache_.clear();
    loading_ = true;
    loadError_.reset();
    emit changed();
    base::runDetached(load(this, presentation_.fileUrl), QStringLiteral("[slides] load"));
}

// Static with a QPointer, and the URL by value, because the download may outlast this object or
// its current deck.
QCoro::Task<> PresentationStageState::load(QPointer<PresentationStageState> self, QString fileUrl) {
    QByteArray bytes;
    std::optional<QString> error;
    try {
        bytes = co_await PresentationRepo::instance().download(fileUrl,
                                                               presentation_plan::kMaxDeckBytes);
    } catch (const std::exception& e) {
        error = failureWords(e);
    }
    // A newer deck may have replaced this one meanwhile.
    if (!self || self->presentation_.fileUrl != fileUrl) co_return;
    if (error) {
        self->loadError_ = error;
        self->loading_ = false;
        emit self->changed();
        co_return;
    }
    // Set before the document loads, as the statusChanged handler ignores reports while the bytes
    // are empty. setData() also needs a closed buffer, as show() left it.
    self->pdfBytes_ = std::move(bytes);
    self->buffer_.setData(self->pdfBytes_);
    self->buffer_.open(QIODevice::ReadOnly);
    self->document_->load(&self->buffer_);
    self->finishLoad();
}

void PresentationStageState::finishLoad() {
    const QPdfDocument::Status status = document_->status();
    if (status == QPdfDocument::Status::Loading) return;  // statusChanged comes back here
    // load() calls this directly and statusChanged may too; whichever comes second finds loading_
    // false and stops.
    if (!loading_) return;
    if (status != QPdfDocument::Status::Ready || document_->pageCount() < 1)
        loadError_ = QStringLiteral("The slides are not a readable PDF.");
    else
        renderPage(page());
    loading_ = false;
    emit changed();
}

int PresentationStageState::pageCount() const {
    return document_->status() == QPdfDocument::Status::Ready ? document_->pageCount() : 0;
}

// A shared page of 12 in a deck of 10 reads as 12 until the PDF is ready, then as 10.
int PresentationStageState::page() const {
    return presentation_plan::clampPage(presentation_.page, pageCount());
}

bool PresentationStageState::canGoForward() const {
    // Until the deck is read its length is unknown.
    return pageCount() == 0 || page() < pageCount();
}

void PresentationStageState::renderPage(int page) {
    // Pages count from 1 here and from 0 in QPdfDocument. Where this method returns early for an
    // unusable page, pageImage() finds no picture.
    if (cache_.contains(page) || pageCount() == 0 || page < 1 || page > pageCount()) return;
    const QSizeF points = document_->pagePointSize(page - 1);
    // PDF sizes are in points: a 960 x 540 slide at 110 dpi becomes 1467 x 825 pixels.
    const QSize pixels = (points * (presentation_plan::kRenderDpi / kPointsPerInch)).toSize();
    if (pixels.isEmpty()) return;
    const QImage rendered = document_->render(page - 1, pixels);
    if (rendered.isNull()) return;
    // Pages come out transparent where nothing is drawn: slides are shown on white.
    QImage onWhite(rendered.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, rendered);
    painter.end();
    cache_.insert(page, onWhite);
}

std::optional<QImage> PresentationStageState::pageImage() const {
    const auto it = cache_.constFind(page());
    if (it == cache_.constEnd()) return std::nullopt;
    return *it;
}

QString PresentationStageState::pageText() const {
    return QStringLiteral("Page %1").arg(page());
}

QString PresentationStageState::viewerText() const {
    return presentation_.fileName + QStringLiteral(" · slide %1").arg(page());
}

void PresentationStageState::next() {
    if (canGoForward()) emit pageRequested(page() + 1);
}

void PresentationStageState::previous() {
    if (canGoBack()) emit pageRequested(page() - 1);
}
