/*
 * Shows a picked photo on black with a caption field and a send button, and leaves the posting to
 * its state object. The picture is painted straight onto this widget, in the gap between the two
 * child bars. Sending hands the caption to state_, whose changed() signal updates the controls
 * through sync() and whose posted() signal removes the page. Typing goes through clipTyped(),
 * which enforces the length limit and then refits the field's height.
 */
#include "features/status/status_image_preview_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include "features/status/status_image_preview_state.h"
#include "theme/app_theme.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kSendSize = 48;
constexpr int kMaxCaptionLines = 4;

}  // namespace

// The members are built in declaration order. image_ decodes from state_->bytes() because the
// argument has already been moved into the state, and bottom_ must exist before the three controls
// that take it as parent.
StatusImagePreviewScreen::StatusImagePreviewScreen(QByteArray bytes, QWidget* parent)
    : QWidget(parent),
      state_(new StatusImagePreviewState(std::move(bytes), this)),
      image_(QImage::fromData(state_->bytes())),
      top_(new QWidget(this)),
      bottom_(new QWidget(this)),
      caption_(new QPlainTextEdit(bottom_)),
      send_(new ui::IconButton(ui::Glyph::Send, kSendSize, bottom_)),
      spinner_(new BusyIndicator(22, bottom_)) {
    setObjectName(QStringLiteral("StatusImagePreviewScreen"));
    // paintEvent() fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* back = new ui::IconButton(ui::Glyph::Back, QStringLiteral("Back"), top_);
    back->setColor(Qt::white);
    auto* title = new ui::PlainLabel(QStringLiteral("Preview status"), top_);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    auto* topRow = new QHBoxLayout(top_);
    topRow->setContentsMargins(8, 8, 16, 8);
    topRow->addWidget(back);
    topRow->addWidget(title, 1);

    caption_->setObjectName(QStringLiteral("StatusCaption"));
    caption_->setPlaceholderText(QStringLiteral("Add a caption…"));
    caption_->setFrameShape(QFrame::NoFrame);
    caption_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont text = caption_->font();
    text.setPixelSize(15);
    caption_->setFont(text);
    caption_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgba(255,255,255,36); color: white; "
                       "border-radius: 18px; padding: 6px 10px; }"));
    QPalette captionPalette = caption_->palette();
    captionPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
    caption_->setPalette(captionPalette);
    send_->setFill(QColor::fromRgba(AppTheme::kBrandGreen));
    send_->setColor(Qt::white);
    send_->setToolTip(QStringLiteral("Send"));
    spinner_->hide();
    auto* bottomRow = new QHBoxLayout(bottom_);
    bottomRow->setContentsMargins(12, 8, 12, 14);
    bottomRow->setSpacing(10);
    bottomRow->addWidget(caption_, 1, Qt::AlignBottom);
    bottomRow->addWidget(spinner_, 0, Qt::AlignBottom);
    bottomRow->addWidget(send_, 0, Qt::AlignBottom);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(top_);
    column->addStretch(1);
    column->addWidget(bottom_);

    connect(back, &QAbstractButton::clicked, this, &StatusImagePreviewScreen::leave);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while this page or a descendant, such as the caption field, has the focus.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &StatusImagePreviewScreen::leave);
    connect(send_, &QAbstractButton::clicked, this,
            [this] { state_->post(caption_->toPlainText()); });
    connect(caption_, &QPlainTextEdit::textChanged, this, &StatusImagePreviewScreen::clipTyped);
    connect(state_, &StatusImagePreviewState::changed, this, &StatusImagePreviewScreen::sync);
    connect(state_, &StatusImagePreviewState::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &StatusImagePreviewState::posted, this,
            [this] { ui::Navigator::require(this).removePage(this, true); });
    // The signals report later changes only, so the first height and button state are set by hand.
    fitCaption();
    sync();
}

void StatusImagePreviewScreen::leave() {
    // This page only, whatever lies above it.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->removePage(this);
}

void StatusImagePreviewScreen::sync() {
    const bool posting = state_->isPosting();
    caption_->setReadOnly(posting);
    // canSend() is also false for bytes that did not decode; the button then stays visible but
    // disabled.
    send_->setEnabled(state_->canSend());
    send_->setVisible(!posting);
    spinner_->setVisible(posting);
    update();
}

void StatusImagePreviewScreen::clipTyped() {
    const QString typed = caption_->toPlainText();
    const QString kept = StatusImagePreviewState::clipped(typed);
    // setPlainText() resets the cursor and the undo history, so the text is replaced only when
    // something was cut.
    if (kept != typed) {
        // Without the blocker, setPlainText() would emit textChanged and enter this method again.
        const QSignalBlocker block(caption_);
        caption_->setPlainText(kept);
        caption_->moveCursor(QTextCursor::End);
    }
    fitCaption();
}

// One to four lines, growing with the text.
void StatusImagePreviewScreen::fitCaption() {
    const QFontMetrics fm(caption_->font());
    const int width = std::max(40, caption_->viewport()->width() - 8);
    const QRect needed = fm.boundingRect(
        QRect(0, 0, width, 10000), Qt::TextWordWrap,
        caption_->toPlainText().isEmpty() ? QStringLiteral("x") : caption_->toPlainText());
    // With a line spacing of 18, text 54 px high gives 3 lines and a field of 3 * 18 + 22 = 76 px.
    // Ten lines are held at 4, which gives 94 px.
    const int lines =
        std::clamp(needed.height() / std::max(1, fm.lineSpacing()), 1, kMaxCaptionLines);
    caption_->setFixedHeight(lines * fm.lineSpacing() + 22);
}

QRect StatusImagePreviewScreen::pictureArea() const {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 and - 1. With a title
    // bar on rows 0 to 55 and the bottom bar starting at 700, the area starts at 56 and is 700 -
    // 55 - 1 = 644 px high.
    return QRect(0, top_->geometry().bottom() + 1, width(),
                 bottom_->geometry().top() - top_->geometry().bottom() - 1);
}

void StatusImagePreviewScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect area = pictureArea();
    if (image_.isNull()) {
        const QRect mark(area.center().x() - 40, area.center().y() - 40, 80, 80);
        ui::Glyphs::paint(p, ui::Glyph::BrokenImage, mark, QColor(255, 255, 255, 90));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the whole picture without cropping: 4000 x 3000 in an area of 400 x 644 becomes 400 x
    // 300, centred with black above and below. Small pictures are enlarged the same way.
    const QSize fitted = image_.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.center().x() - fitted.width() / 2,
                       area.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    p.drawImage(target, image_);
}
