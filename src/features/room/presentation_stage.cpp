/*
 * Draws the running presentation and passes the presenter's clicks on. present() hands the deck to
 * the state object, whose changed signal leads to refresh(); that picks the stacked page and
 * updates the bars. The arrows go the other way: state_ checks them and emits pageRequested, which
 * this widget repeats, and the slide moves once present() is called with the new page. The
 * presenter and the viewers have separate bars, and refresh() shows one of the two.
 */
#include "features/room/presentation_stage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/room/presentation_stage_state.h"
#include "ui/button.h"
#include "ui/glyph_view.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/zoomable_image_view.h"
#include "widgets/busy_indicator.h"

namespace {

// Indexes into content_, in the order the constructor adds its widgets; change both together.
enum Page { kLoading, kError, kSlide };

void whiteText(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
}

QWidget* centred(QWidget* child, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(child, 0, Qt::AlignCenter);
    l->addStretch(1);
    return box;
}

}  // namespace

PresentationStage::PresentationStage(QWidget* parent)
    : QWidget(parent),
      state_(new PresentationStageState(this)),
      content_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("presentation_stage"));
    // Qt fills a child widget with its Window colour when auto-fill is on, so the black set below
    // depends on this.
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    content_->addWidget(centred(new BusyIndicator(36), content_));
    error_ = new ui::PlainLabel(content_);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    whiteText(error_);
    content_->addWidget(centred(error_, content_));
    slide_ = new ui::ZoomableImageView(content_);
    content_->addWidget(slide_);
    column->addWidget(content_, 1);

    controls_ = new QWidget(this);
    auto* bar = new QHBoxLayout(controls_);
    bar->setContentsMargins(12, 8, 12, 8);
    previous_ = new ui::IconButton(ui::Glyph::Back, QStringLiteral("Previous slide"), controls_);
    next_ = new ui::IconButton(ui::Glyph::ArrowForward, QStringLiteral("Next slide"), controls_);
    for (ui::IconButton* b : {previous_, next_}) b->setColor(Qt::white);
    page_ = new ui::PlainLabel(controls_);
    whiteText(page_);
    presenterName_ = new ui::PlainLabel(controls_);
    whiteText(presenterName_);
    // With its width hint ignored, a long file name cannot force the bar wider, and setting the
    // elided text does not change the width it was cut for.
    presenterName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stop_ = new ui::Button(QStringLiteral("Stop"), ui::Button::Kind::Tonal, controls_);
    stop_->setDestructive(true);
    bar->addWidget(previous_);
    bar->addWidget(page_);
    bar->addWidget(next_);
    bar->addSpacing(8);
    bar->addWidget(presenterName_, 1);
    bar->addWidget(stop_);
    column->addWidget(controls_);

    viewerBar_ = new QWidget(this);
    auto* viewer = new QHBoxLayout(viewerBar_);
    viewer->setContentsMargins(12, 10, 12, 10);
    auto* icon = new ui::GlyphView(ui::Glyph::Presenter, 20, Qt::white, viewerBar_);
    viewer->addWidget(icon);
    viewerText_ = new ui::PlainLabel(viewerBar_);
    whiteText(viewerText_);
    viewerText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    viewer->addWidget(viewerText_, 1);
    column->addWidget(viewerBar_);

    // The elided texts depend on widths the layout gives later, so the resize events of both
    // labels are watched.
    presenterName_->installEventFilter(this);
    viewerText_->installEventFilter(this);
    connect(previous_, &QAbstractButton::clicked, state_, &PresentationStageState::previous);
    connect(next_, &QAbstractButton::clicked, state_, &PresentationStageState::next);
    connect(stop_, &QAbstractButton::clicked, this, &PresentationStage::stopRequested);
    connect(state_, &PresentationStageState::pageRequested, this,
            &PresentationStage::pageRequested);
    connect(state_, &PresentationStageState::changed, this, &PresentationStage::refresh);
    // state_ starts out loading, so this first call shows the busy indicator before present() has
    // been called.
    refresh();
}

void PresentationStage::present(const FsPresentation& presentation, bool isPresenter) {
    state_->show(presentation, isPresenter);
}

// Tests the cases in the same order as refresh(). The error text is read from the label, so it is
// the one refresh() last wrote.
QString PresentationStage::statusText() const {
    if (state_->loading()) return QStringLiteral("Loading");
    if (state_->loadError()) return error_->text();
    return state_->pageImage() ? state_->viewerText() : QStringLiteral("Rendering");
}

bool PresentationStage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) elideNames();  // cut to the new width
    return QWidget::eventFilter(watched, event);
}

// Cuts from the full texts in the state, not from what the labels show, so a label that grows gets
// its lost letters back.
void PresentationStage::elideNames() {
    presenterName_->setText(
        QFontMetrics(presenterName_->font())
            .elidedText(state_->fileName(), Qt::ElideRight, presenterName_->width()));
    viewerText_->setText(
        QFontMetrics(viewerText_->font())
            .elidedText(state_->viewerText(), Qt::ElideRight, viewerText_->width()));
}

void PresentationStage::refresh() {
    const std::optional<QImage> image = state_->pageImage();
    if (state_->loading()) {
        content_->setCurrentIndex(kLoading);
    } else if (state_->loadError()) {
        error_->setText(QStringLiteral("Couldn't load slides: ") + *state_->loadError());
        content_->setCurrentIndex(kError);
    } else if (!image) {
        // Loaded, but no picture of this page is cached: the busy indicator stands in.
        content_->setCurrentIndex(kLoading);
    } else {
        // Copies of a QImage keep its cache key, so a change that leaves the page as it was does
        // not set the same picture again.
        if (slide_->image().cacheKey() != image->cacheKey()) slide_->setImage(*image);
        content_->setCurrentIndex(kSlide);
    }
    const bool presenter = state_->isPresenter();
    controls_->setVisible(presenter);
    viewerBar_->setVisible(!presenter);
    previous_->setEnabled(state_->canGoBack());
    next_->setEnabled(state_->canGoForward());
    page_->setText(state_->pageText());
    elideNames();
}
