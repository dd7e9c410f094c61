/*
 * Fetches a PDF through the document cache and shows it in a QPdfView under a row with the page
 * number and zoom buttons. The constructor builds the widgets and starts load, which ends by
 * settling pages_ as Loaded or, through fail, as Failed. Paging keys arrive by two routes, the
 * event filter on the view and keyPressEvent for the other children, and both end in scrollFor.
 * The page label follows the view's navigator.
 */
#include "features/viewers/pdf_document_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/errors.h"
#include "features/viewers/doc_cache.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 6.0;

}  // namespace

PdfDocumentView::PdfDocumentView(QString url, QString name, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      name_(std::move(name)),
      document_(new QPdfDocument(this)),
      view_(new QPdfView(this)),
      pageLabel_(new ui::PlainLabel(this)),
      errorLabel_(new ui::PlainLabel(this)) {
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setPageSpacing(8);
    // The pages take the keys, whatever of the page has the focus.
    view_->setFocusPolicy(Qt::StrongFocus);
    // The filter sees a key before the view does, so scrollFor decides on the paging keys first.
    // The focus proxy passes focus given to this widget on to the view.
    view_->installEventFilter(this);
    setFocusProxy(view_);

    auto* zoomOut = new ui::IconButton(ui::Glyph::ZoomOut, this);
    auto* zoomIn = new ui::IconButton(ui::Glyph::ZoomIn, this);
    auto* fit = new ui::IconButton(ui::Glyph::Fit, this);
    zoomOut->setToolTip(QStringLiteral("Zoom out"));
    zoomIn->setToolTip(QStringLiteral("Zoom in"));
    fit->setToolTip(QStringLiteral("Fit to width"));
    // The two steps are inverses: 1.0 goes to 1.25 and back to 1.0. At a limit they aren't: 5.0
    // goes to 6.0, then back to 4.8.
    connect(zoomOut, &QAbstractButton::clicked, this, [this] { zoomBy(1 / kZoomStep); });
    connect(zoomIn, &QAbstractButton::clicked, this, [this] { zoomBy(kZoomStep); });
    connect(fit, &QAbstractButton::clicked, this, &PdfDocumentView::fitWidth);
    connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &PdfDocumentView::showPage);

    auto* tools = new QWidget(this);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(8, 2, 8, 2);
    pageLabel_->setFont(ui::Style::font(13));
    toolRow->addWidget(pageLabel_);
    toolRow->addStretch(1);
    toolRow->addWidget(zoomOut);
    toolRow->addWidget(fit);
    toolRow->addWidget(zoomIn);

    auto* shown = new QWidget(this);
    auto* shownColumn = new QVBoxLayout(shown);
    shownColumn->setContentsMargins(0, 0, 0, 0);
    shownColumn->setSpacing(0);
    shownColumn->addWidget(tools);
    shownColumn->addWidget(view_, 1);

    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setMaximumWidth(420);
    pages_ = new LoadingPages(shown, errorLabel_, this);
    connect(pages_, &LoadingPages::stateChanged, this, &PdfDocumentView::stateChanged);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pages_);

    // Must stay last: a QCoro task starts running at once, and load may reach pages_ and the
    // labels before this constructor returns.
    base::runDetached(load(), QStringLiteral("[doc-viewer] pdf "));
}

// The child widgets are deleted later, in the base class destructor. A signal or event from the
// view would then reach showPage or eventFilter after this class's own members are gone, so both
// links are cut here.
PdfDocumentView::~PdfDocumentView() {
    view_->removeEventFilter(this);
    view_->pageNavigator()->disconnect(this);
}

QCoro::Task<> PdfDocumentView::load() {
    QPointer<PdfDocumentView> self(this);
    QString path;
    // Named before the await: g++ 12 destroys a conditional's string inside an awaited call
    // twice, and the name it shares its text with is freed under the viewer.
    const QString copyName = name_.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                                 ? name_
                                 : QStringLiteral("document.pdf");
    try {
        // A name such as "report.PDF" is kept, since the test ignores case; "report" becomes
        // "document.pdf".
        path = co_await DocCache().fetch(url_, copyName);
    } catch (const std::exception& e) {
        if (self) self->fail(base::errorText(e));
        co_return;
    }
    // The widget may have been closed during the fetch. From here to the end nothing is awaited,
    // so one check is enough.
    if (!self) co_return;
    const QPdfDocument::Error error = document_->load(path);
    // A file that loads but has no pages counts as a failure too, so the Loaded state implies at
    // least one page.
    if (error != QPdfDocument::Error::None || document_->pageCount() == 0) {
        fail(QStringLiteral("This file is not a PDF that can be shown."));
        co_return;
    }
    // Called by hand because the navigator signals only a change of page, and a new document may
    // simply stay on page 0.
    showPage();
    pages_->settle(State::Loaded);
    // A hidden viewer doesn't ask for the focus when its fetch ends.
    if (isVisible()) view_->setFocus(Qt::OtherFocusReason);
}

bool PdfDocumentView::scrollFor(int key) {
    // Until the document is loaded the key is reported as unused, so it goes on to the usual
    // handling.
    if (state() != State::Loaded) return false;
    QScrollBar* bar = view_->verticalScrollBar();
    switch (key) {
        case Qt::Key_PageDown:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case Qt::Key_Home:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return true;
        case Qt::Key_End:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            return true;
        default:
            return false;
    }
}

void PdfDocumentView::keyPressEvent(QKeyEvent* event) {
    // Keys the zoom buttons and the page label leave come up here.
    if (event->modifiers() == Qt::NoModifier && scrollFor(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PdfDocumentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the view from handling the key a second time. Combinations such as
        // Ctrl+Home, and keypad keys, which carry a modifier of their own, pass through to the
        // view.
        if (key->modifiers() == Qt::NoModifier && scrollFor(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PdfDocumentView::fail(const QString& text) {
    // Stored without the heading that the label adds, and before settle, so error() is already
    // filled in when the state changes.
    error_ = text;
    errorLabel_->setText(QStringLiteral("Couldn't open this document.\n") + text);
    pages_->settle(State::Failed);
}

void PdfDocumentView::zoomBy(double factor) {
    // Clamped to 0.25 to 6.0: 5.0 * 1.25 = 6.25 becomes 6.0, and 0.3 / 1.25 = 0.24 becomes 0.25.
    // QPdfView applies the factor only in Custom mode, hence the switch below.
    const double zoom = std::clamp(view_->zoomFactor() * factor, kMinZoom, kMaxZoom);
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setZoomFactor(zoom);
}

void PdfDocumentView::fitWidth() {
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

void PdfDocumentView::showPage() {
    // The navigator counts pages from 0, so the first of five reads "Page 1 of 5".
    pageLabel_->setText(QStringLiteral("Page %1 of %2")
                            .arg(view_->pageNavigator()->currentPage() + 1)
                            .arg(document_->pageCount()));
}
