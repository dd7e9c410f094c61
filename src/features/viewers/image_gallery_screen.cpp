/*
 * Shows a list of image messages one at a time and builds the widget for an image when it is first
 * reached. Arrow buttons, arrow keys and swipes all end in setCurrentIndex(), which checks the
 * range, has ensurePage() build the page, and then updates the title and arrows and emits the
 * signal. The entries of images_, pages_ and pager_ share one index, which must stay in step.
 */
#include "features/viewers/image_gallery_screen.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/zoomable_network_image.h"
#include "ui/app_bar.h"
#include "ui/icon_button.h"
#include "ui/zoomable_image_view.h"

namespace {

// A drag this far sideways on an unzoomed image turns the page.
constexpr int kSwipeDistance = 80;
constexpr int kArrowDiameter = 44;

}  // namespace

// current_ starts at -1, which no image has, so that the first setCurrentIndex() is not dismissed
// as "already there" and sets up the page, title and arrows.
ImageGalleryScreen::ImageGalleryScreen(QList<FsMessage> images, int start, QWidget* parent)
    : QWidget(parent),
      images_(std::move(images)),
      current_(-1),
      bar_(new ui::AppBar(QString(), this)),
      pager_(new QStackedWidget(this)),
      previous_(new ui::IconButton(ui::Glyph::Back, kArrowDiameter, this)),
      next_(new ui::IconButton(ui::Glyph::ArrowForward, kArrowDiameter, this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // Lets the screen take keyboard focus, without which keyPressEvent() would not see the arrow
    // keys.
    setFocusPolicy(Qt::StrongFocus);
    bar_->setBranded(false);
    bar_->setPalette(pal);

    auto* save = new ui::IconButton(ui::Glyph::Download, 40, bar_);
    save->setColor(Qt::white);
    save->setToolTip(QStringLiteral("Save to Photos"));
    auto* share = new ui::IconButton(ui::Glyph::Share, 40, bar_);
    share->setColor(Qt::white);
    share->setToolTip(QStringLiteral("Share"));
    bar_->addAction(save);
    bar_->addAction(share);
    connect(save, &QAbstractButton::clicked, this, &ImageGalleryScreen::saveCurrent);
    connect(share, &QAbstractButton::clicked, this, &ImageGalleryScreen::shareCurrent);

    for (auto* arrow :
         {static_cast<ui::IconButton*>(previous_), static_cast<ui::IconButton*>(next_)}) {
        arrow->setColor(Qt::white);
        arrow->setFill(QColor(255, 255, 255, 40));
    }
    connect(static_cast<ui::IconButton*>(previous_), &QAbstractButton::clicked, this,
            [this] { setCurrentIndex(current_ - 1); });
    connect(static_cast<ui::IconButton*>(next_), &QAbstractButton::clicked, this,
            [this] { setCurrentIndex(current_ + 1); });

    for (int i = 0; i < images_.size(); ++i) {
        pages_.append(nullptr);
        pager_->addWidget(new QWidget(pager_));  // stands in until the page is first shown
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(pager_, 1);
    setCurrentIndex(std::clamp(start, 0, std::max(0, int(images_.size()) - 1)));
}

void ImageGalleryScreen::ensurePage(int index) {
    if (index < 0 || index >= images_.size() || pages_[index]) return;
    auto* page = new ZoomableNetworkImage(QUrl(images_[index].attachmentUrl.value_or(QString())),
                                          true, pager_);
    page->imageView()->installEventFilter(this);
    QWidget* stand = pager_->widget(index);
    pager_->insertWidget(index, page);
    pager_->removeWidget(stand);
    stand->deleteLater();
    pages_[index] = page;
}

// Out-of-range values are ignored, so callers pass current_ - 1 or current_ + 1 unchecked. The
// page is built before the pager selects it, because swapping entries can move the pager's own
// selection. current_ is set before barTitle() reads it, and the signal goes out once everything
// is updated.
void ImageGalleryScreen::setCurrentIndex(int index) {
    if (images_.isEmpty() || index < 0 || index >= images_.size() || index == current_) return;
    ensurePage(index);
    current_ = index;
    pager_->setCurrentIndex(index);
    bar_->setTitle(barTitle());
    previous_->setVisible(index > 0);
    next_->setVisible(index + 1 < images_.size());
    placeArrows();
    emit currentChanged(index);
}

QString ImageGalleryScreen::barTitle() const {
    return QStringLiteral("%1 / %2").arg(current_ + 1).arg(images_.size());
}

QString ImageGalleryScreen::imageTitle() const {
    // value() gives an empty message for an index outside the list, so this also works when there
    // are no images.
    const QString name = images_.value(current_).attachmentName.value_or(QString());
    if (!name.isEmpty()) return name;
    return QStringLiteral("Photo %1 of %2").arg(current_ + 1).arg(images_.size());
}

ZoomableNetworkImage* ImageGalleryScreen::page(int index) const {
    return pages_.value(index);
}

void ImageGalleryScreen::saveCurrent() {
    base::runDetached(attachment_viewer::saveToGallery(
                          this, imageTitle(), images_[current_].attachmentUrl.value_or(QString())),
                      QStringLiteral("[gallery] save "));
}

void ImageGalleryScreen::shareCurrent() {
    base::runDetached(
        attachment_viewer::shareAttachment(this, imageTitle(), QStringLiteral("image/jpeg"),
                                           images_[current_].attachmentUrl.value_or(QString())),
        QStringLiteral("[gallery] share "));
}

void ImageGalleryScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(current_ - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(current_ + 1);
    else
        QWidget::keyPressEvent(event);
}

// A sideways drag on an image at its fitted size is a swipe; once zoomed, a drag pans.
bool ImageGalleryScreen::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<ui::ZoomableImageView*>(watched);
    if (!view || view->zoom() > 1.0) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        dragFrom_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease && dragFrom_) {
        const int dx = static_cast<QMouseEvent*>(event)->position().toPoint().x() - dragFrom_->x();
        dragFrom_.reset();
        // A press at x 300 released at 200 gives -100 and shows the next image; a move of 79
        // either way does nothing.
        if (dx <= -kSwipeDistance)
            setCurrentIndex(current_ + 1);
        else if (dx >= kSwipeDistance)
            setCurrentIndex(current_ - 1);
    }
    // The filter only watches: the events still go on to the image view.
    return QWidget::eventFilter(watched, event);
}

void ImageGalleryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeArrows();
}

void ImageGalleryScreen::placeArrows() {
    // Centres the arrows in the area below the bar: with a height of 800 and a bar of 56, y is 56
    // + (800 - 56 - 44) / 2 = 406. They are in no layout, so each resize must place them again.
    const int y = bar_->height() + (height() - bar_->height() - kArrowDiameter) / 2;
    previous_->setGeometry(12, y, kArrowDiameter, kArrowDiameter);
    next_->setGeometry(width() - 12 - kArrowDiameter, y, kArrowDiameter, kArrowDiameter);
    previous_->raise();
    next_->raise();
}
