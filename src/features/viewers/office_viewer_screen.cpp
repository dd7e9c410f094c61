/*
 * Shows an office attachment as one page of a stack: a loading panel, an error panel or a PDF
 * viewer. OfficeViewerState decides which; it emits changed, and sync reads its body and raises
 * the matching page. The two panels are built once in the constructor, while the PDF viewer is
 * created when a preview URL first appears and replaced if that URL changes. Sharing and opening
 * outside bypass the state and work on the original's URL.
 */
#include "features/viewers/office_viewer_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/office_viewer_state.h"
#include "features/viewers/pdf_document_view.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

const QColor kAmber(0xFF, 0xA0, 0x00);
// Side margins that keep the panels' texts to a readable width.
constexpr int kPanelMargin = 48;

QLabel* hintLabel(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(13));
    label->setStyleSheet(QStringLiteral("color: #757575;"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(18, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

OfficeViewerScreen::OfficeViewerScreen(QString url, QString name, QString chatId, QString messageId,
                                       QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      name_(std::move(name)),
      state_(new OfficeViewerState(std::move(chatId), std::move(messageId), this)),
      stack_(new QStackedLayout()) {
    setAutoFillBackground(true);
    auto* bar = new ui::AppBar(name_, this);
    auto* share = new ui::IconButton(ui::Glyph::Share, 40, bar);
    share->setColor(Qt::white);
    share->setToolTip(QStringLiteral("Share original"));
    auto* open = new ui::IconButton(ui::Glyph::OpenInNew, 40, bar);
    open->setColor(Qt::white);
    open->setToolTip(QStringLiteral("Open in another app"));
    bar->addAction(share);
    bar->addAction(open);
    connect(share, &QAbstractButton::clicked, this, &OfficeViewerScreen::shareOriginal);
    connect(open, &QAbstractButton::clicked, this, &OfficeViewerScreen::openInAnotherApp);

    // The order fixes the indexes that sync uses: 0 for loading, 1 for the error. The panels read
    // name_ and state_, which the initializer list has already set.
    stack_->addWidget(makeLoadingPanel());
    stack_->addWidget(makeErrorPanel());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addLayout(stack_, 1);

    // Connected before start, because start calls convert, which emits changed and so runs sync
    // right away. By then both panels and errorLabel_ must exist.
    connect(state_, &OfficeViewerState::changed, this, &OfficeViewerScreen::sync);
    state_->start();
    sync();
}

OfficeViewerScreen::~OfficeViewerScreen() = default;

QString OfficeViewerScreen::errorText() const {
    return errorLabel_->text();
}

QWidget* OfficeViewerScreen::makeLoadingPanel() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    // The margin counts on both sides: a panel 400 wide leaves 400 - 2 * 48 = 304 for the wrapped
    // text.
    column->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new BusyIndicator(48, panel), 0, Qt::AlignHCenter);
    column->addWidget(heading(QStringLiteral("Preparing preview"), panel));
    column->addWidget(
        hintLabel(QStringLiteral("Zelqo is converting \"") + name_ +
                      QStringLiteral("\" to PDF for inline viewing. The original format is "
                                     "preserved for download and share."),
                  panel));
    column->addStretch(1);
    return panel;
}

QWidget* OfficeViewerScreen::makeErrorPanel() {
    auto* panel = new QWidget(this);
    auto* icon = new ui::PlainLabel(panel);
    icon->setPixmap(ui::Glyphs::icon(ui::Glyph::Warning, kAmber, 56).pixmap(56, 56));
    // Empty until sync copies in the state's first failure, so errorText returns an empty string
    // before that. Later states don't clear it.
    errorLabel_ = hintLabel(QString(), panel);
    auto* retry = new ui::Button(QStringLiteral("Try again"), ui::Button::Kind::Filled, panel);
    retry->setIcon(ui::Glyphs::icon(ui::Glyph::Refresh, Qt::white, 18));
    // Goes straight to the state. convert emits changed while busy, so sync swaps this panel for
    // the loading one, and a press during a running conversion does nothing.
    connect(retry, &QAbstractButton::clicked, state_, &OfficeViewerState::convert);
    auto* share = new ui::Button(QStringLiteral("Share original"), ui::Button::Kind::Text, panel);
    share->setIcon(ui::Glyphs::icon(ui::Glyph::Share, ui::Style::current().brand, 18));
    connect(share, &QAbstractButton::clicked, this, &OfficeViewerScreen::shareOriginal);
    auto* open =
        new ui::Button(QStringLiteral("Open in another app"), ui::Button::Kind::Text, panel);
    open->setIcon(ui::Glyphs::icon(ui::Glyph::OpenInNew, ui::Style::current().brand, 18));
    connect(open, &QAbstractButton::clicked, this, &OfficeViewerScreen::openInAnotherApp);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(share);
    row->addWidget(open);
    row->addStretch(1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(heading(QStringLiteral("Couldn't generate a preview"), panel));
    column->addWidget(errorLabel_);
    column->addSpacing(4);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addLayout(row);
    column->addStretch(1);
    return panel;
}

// Derives the visible page from the state alone, so it can run after any change, repeated ones
// included.
void OfficeViewerScreen::sync() {
    switch (state_->body()) {
        case OfficeViewerState::Body::Preview: {
            // body() returns Preview only while the optional holds a value, so the dereference
            // needs no check of its own.
            const QString url = *state_->previewUrl();
            // The viewer is kept while its URL stays the same. Otherwise each changed signal, such
            // as the one at the end of a conversion, would fetch the file again and lose the
            // reader's place.
            if (!pdf_ || pdf_->url() != url) {
                if (pdf_) {
                    // Taken out before the new viewer is added, so the new one lands at index 2
                    // and the panels keep 0 and 1. Deletion waits for the event loop, but pdf_ is
                    // overwritten at once, so pdfView() doesn't return the old viewer.
                    stack_->removeWidget(pdf_);
                    pdf_->deleteLater();
                }
                pdf_ = new PdfDocumentView(url, QStringLiteral("preview.pdf"), this);
                stack_->addWidget(pdf_);
            }
            stack_->setCurrentWidget(pdf_);
            return;
        }
        case OfficeViewerState::Body::Loading:
            stack_->setCurrentIndex(0);
            return;
        case OfficeViewerState::Body::Error:
            errorLabel_->setText(state_->error().value_or(QString()));
            stack_->setCurrentIndex(1);
            return;
    }
}

void OfficeViewerScreen::shareOriginal() {
    // The copy is kept by URL in the program's own cache, so a second share reuses it.
    base::runDetached(attachment_viewer::shareAttachment(this, name_, QString(), url_,
                                                         QStringLiteral("Share failed: ")),
                      QString());
}

// Hands out url_, the original, and not the preview's URL, so it works while a conversion runs and
// after one has failed.
void OfficeViewerScreen::openInAnotherApp() {
    base::runDetached(attachment_viewer::openOutsideOrTell(
                          this, url_, name_, QStringLiteral("Couldn't open original: ")),
                      QString());
}
