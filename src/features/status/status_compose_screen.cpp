/*
 * Builds the page for writing a text status and keeps it in step with its state object. Buttons
 * pass the user's actions to the state, whose signals come back to refresh the controls, show a
 * message, open the picture preview or close the page. Typed text lives in the field alone and is
 * handed over when Post is clicked. Closing has one path, leave(), shared by the back button,
 * Escape, a close request and a finished post.
 */
#include "features/status/status_compose_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>

#include "base/async.h"
#include "features/status/status_compose_state.h"
#include "features/status/status_image_preview_screen.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"

namespace {

// The preview over the compose page; when it posted, the compose page goes too.
QCoro::Task<> previewThenClose(QPointer<QWidget> compose, QWidget* preview) {
    ui::Navigator* nav = ui::Navigator::of(compose);
    if (!nav) co_return;
    // Suspends until the preview is closed and yields its result. A result that isn't true keeps
    // the compose page, with its typed text, for another try; the page itself may also have gone
    // in the meantime, hence the test of the pointer.
    const QVariant posted =
        co_await nav->pushPage(preview, ui::PageOptions{ui::PageTransition::FullscreenDialog});
    if (!compose || !posted.toBool()) co_return;
    nav->removePage(compose);
}

}  // namespace

StatusComposeScreen::StatusComposeScreen(bool startWithCamera, QWidget* parent)
    : QWidget(parent),
      state_(new StatusComposeState(this)),
      field_(new QPlainTextEdit(this)),
      photo_(new QPushButton(QStringLiteral("Photo"), this)),
      background_(new QPushButton(QStringLiteral("Background"), this)),
      post_(new QPushButton(QStringLiteral("Post"), this)),
      startWithCamera_(startWithCamera) {
    setObjectName(QStringLiteral("StatusComposeScreen"));
    auto* title = new ui::PlainLabel(QStringLiteral("New status"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    for (QPushButton* action : {photo_, background_}) {
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setStyleSheet(
            QStringLiteral("QPushButton { color: white; border: none; padding: 6px 10px; }"
                           "QPushButton:disabled { color: rgba(255,255,255,120); }"));
    }
    // The way out without posting; what was typed is dropped with the page.
    auto* back = new ui::IconButton(ui::Glyph::Back, QStringLiteral("Back"), this);
    back->setColor(Qt::white);
    connect(back, &QAbstractButton::clicked, this, &StatusComposeScreen::leave);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Lets Escape work while the text field, a child, has the focus, yet not while the focus is in
    // a page outside this one, such as the preview.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &StatusComposeScreen::leave);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 12, 8, 12);
    top->addWidget(back);
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(photo_);
    top->addWidget(background_);

    field_->setPlaceholderText(QStringLiteral("Type a status…"));
    field_->setFrameShape(QFrame::NoFrame);
    QFont text = field_->font();
    text.setPixelSize(26);
    text.setWeight(QFont::DemiBold);
    field_->setFont(text);
    field_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    field_->setPalette(fieldPalette);
    field_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));

    auto* note = new ui::PlainLabel(QStringLiteral("Visible for 24 hours"), this);
    note->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); font-size: 12px;"));
    post_->setCursor(Qt::PointingHandCursor);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 10, 16, 14);
    bottom->addWidget(note);
    bottom->addStretch(1);
    bottom->addWidget(post_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addStretch(1);
    // The field gets half of the height between the two bars and the stretches a quarter each: 800
    // pixels split into 200, 400 and 200.
    column->addWidget(field_, 2);
    column->addStretch(1);
    column->addLayout(bottom);

    connect(background_, &QPushButton::clicked, state_, &StatusComposeState::nextBackground);
    connect(photo_, &QPushButton::clicked, state_, &StatusComposeState::pickImage);
    connect(state_, &StatusComposeState::imagePicked, this, &StatusComposeScreen::openPreview);
    connect(state_, &StatusComposeState::closeRequested, this, &StatusComposeScreen::leave);
    connect(post_, &QPushButton::clicked, this, [this] { state_->post(field_->toPlainText()); });
    connect(field_, &QPlainTextEdit::textChanged, this, &StatusComposeScreen::clipTyped);
    connect(state_, &StatusComposeState::changed, this, &StatusComposeScreen::sync);
    connect(state_, &StatusComposeState::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &StatusComposeState::posted, this, &StatusComposeScreen::leave);
    // Gives the Post button its style and final label, which otherwise come only with the state's
    // first change.
    sync();
}

// Searches the whole stack, since another page may lie above this one and closing the top page
// would then remove the wrong one. Without a navigator nothing happens. The loop ends right after
// the removal, as the stack's depth and indexes have changed.
void StatusComposeScreen::leave() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    for (int i = 0; i < nav->depth(); ++i) {
        if (nav->pageAt(i) == this) {
            nav->removePage(this);
            return;
        }
    }
    // Shown but no longer on the stack: nothing else would ever close it.
    hide();
    // Deferred because this can run inside a signal from one of the page's own children, which
    // must not be destroyed while it is still emitting.
    deleteLater();
}

// The preview runs detached, so the compose page is passed as a guarded pointer that turns null if
// the page is destroyed first.
void StatusComposeScreen::openPreview(const QByteArray& bytes) {
    base::runDetached(
        previewThenClose(QPointer<QWidget>(this), new StatusImagePreviewScreen(bytes)),
        QStringLiteral("[status] preview "));
}

// Derives every control from the state, so it can run at any time and in any order of changes.
// While posting, both picture and colour buttons and Post are disabled and the text is read-only,
// which also stops a second click on Post.
void StatusComposeScreen::sync() {
    const bool posting = state_->isPosting();
    background_->setEnabled(!posting);
    photo_->setEnabled(!posting);
    field_->setReadOnly(posting);
    post_->setEnabled(!posting);
    post_->setText(posting ? QStringLiteral("Posting…") : QStringLiteral("Post  ➤"));
    // The label takes the page's colour, as if cut out of the white button. name() leaves the
    // alpha out, so 0xFF004D42 becomes "#004d42", a form the style sheet accepts.
    const QString colour = QColor::fromRgba(state_->background()).name();
    post_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: white; color: %1; border: none;"
            " border-radius: 14px; padding: 6px 18px; min-height: 16px; font-weight: 600; }")
            .arg(colour));
    // The page colour is read in paintEvent(), so a new background shows only after a repaint.
    update();
}

void StatusComposeScreen::clipTyped() {
    const QString typed = field_->toPlainText();
    const QString kept = StatusComposeState::clipped(typed);
    if (kept == typed) return;
    // Past the limit nothing more is typed; the cursor stays at the end.
    const QSignalBlocker block(field_);
    // Replacing the text would emit textChanged and enter this method again without the blocker.
    // It also resets the field's undo history, which is why text within the limit returns early
    // and is left alone.
    field_->setPlainText(kept);
    // setPlainText() puts the cursor at the start, where further typing would otherwise go.
    field_->moveCursor(QTextCursor::End);
}

void StatusComposeScreen::paintEvent(QPaintEvent*) {
    // Fills the whole page; the field's transparent background lets the colour through behind the
    // text.
    QPainter(this).fillRect(rect(), QColor::fromRgba(state_->background()));
}

void StatusComposeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
    if (startWithCamera_) {
        // Cleared before the camera is opened, so a later show, even one during the capture, only
        // focuses the field.
        startWithCamera_ = false;
        state_->captureFromCamera();
    }
}
