/*
 * Builds the page for one attachment in the constructor: the address is checked first, then come
 * the background, the app bar and the body that makeBody() picks. A case there that breaks out of
 * the switch ends in makePanel(), which offers the way outside only while an address is left. The
 * scan viewer can also fail later, and replaceFailedViewer() then swaps the same kind of panel
 * into the layout. The bar's button and the panel both lead to openOutside().
 */
#include "features/viewers/desktop_doc_viewer.h"

#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/log.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/dicom_viewer_module.h"
#include "features/viewers/doc_cache.h"
#include "features/viewers/office_viewer_screen.h"
#include "features/viewers/pdf_document_view.h"
#include "features/viewers/unsupported_panel.h"
#include "features/viewers/video_player_view.h"
#include "features/viewers/zoomable_network_image.h"
#include "ui/app_bar.h"
#include "ui/icon_button.h"

namespace {

// Only this program's storage (and https, for the browser) is ever fetched or opened.
bool isOpenable(const QString& url) {
    return DocCache::isCacheableUrl(url) || QUrl(url).scheme() == QLatin1String("https");
}

}  // namespace

// message_ is declared before choice_ in the class, so it is already filled when choice_ is worked
// out from it.
DesktopDocViewer::DesktopDocViewer(FsMessage message, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), choice_(DocViewerChoice::of(message_)) {
    // An address from outside the storage is neither fetched nor handed on.
    if (!choice_.url.isEmpty() && !isOpenable(choice_.url)) {
        choice_.body = DocViewerChoice::Body::Unsupported;
        // With the address gone, the bar gets no open button and the panel is told there is
        // nothing to open.
        choice_.url.clear();
    }
    // A child widget lets its parent show through unless it fills itself with the palette's Window
    // colour.
    setAutoFillBackground(true);
    // A scan is read on black; every other page follows the theme, so that the texts and
    // icons drawn in the theme's colours stay readable on it.
    if (choice_.isDicom) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (choice_.body != DocViewerChoice::Body::Office) {
        auto* bar = new ui::AppBar(choice_.name, this);
        if (!choice_.url.isEmpty()) {
            auto* open = new ui::IconButton(ui::Glyph::OpenInNew, 40, bar);
            open->setColor(Qt::white);
            open->setToolTip(QStringLiteral("Open in browser"));
            connect(open, &QAbstractButton::clicked, this, &DesktopDocViewer::openOutside);
            bar->addAction(open);
        }
        column->addWidget(bar);
    }
    body_ = makeBody();
    column->addWidget(body_, 1);
}

QWidget* DesktopDocViewer::makeBody() {
    using Body = DocViewerChoice::Body;
    switch (choice_.body) {
        case Body::PdfPreview: {
            const QString preview = message_.previewUrl.value_or(QString());
            // The constructor checked only choice_.url; the preview's address comes straight from
            // the message and is checked here.
            if (!DocCache::isCacheableUrl(preview)) break;
            return new PdfDocumentView(preview, QStringLiteral("preview.pdf"), this);
        }
        case Body::Pdf:
            if (!DocCache::isCacheableUrl(choice_.url)) break;
            return new PdfDocumentView(choice_.url, choice_.name, this);
        case Body::Image:
            return new ZoomableNetworkImage(QUrl(choice_.url), false, this);
        case Body::Dicom:
            if (!DocCache::isCacheableUrl(choice_.url)) break;
            // A null view ends in the panel. The callback holds a QPointer, so that a call after
            // the page is gone does nothing.
            if (QWidget* view = DicomViewerModule::makeView(
                    choice_.url, this, [self = QPointer<DesktopDocViewer>(this)] {
                        if (self) self->replaceFailedViewer();
                    })) {
                return view;
            }
            break;
        case Body::Office:
            return new OfficeViewerScreen(choice_.url, choice_.name, message_.chatId, message_.id,
                                          this);
        case Body::Video:
            return new VideoPlayerView(choice_.url, choice_.name, this);
        case Body::Unsupported:
            break;
    }
    return makePanel();
}

QWidget* DesktopDocViewer::makePanel() {
    auto* panel = new UnsupportedPanel(choice_.name, !choice_.url.isEmpty(), this);
    connect(panel, &UnsupportedPanel::openRequested, this, &DesktopDocViewer::openOutside);
    return panel;
}

void DesktopDocViewer::replaceFailedViewer() {
    // The body is already the panel after a first call, so a second one changes nothing.
    if (qobject_cast<UnsupportedPanel*>(body_)) return;
    base::log(QStringLiteral("[dicom] the viewer stopped; offering to open the scan elsewhere"));
    QWidget* panel = makePanel();
    layout()->replaceWidget(body_, panel);
    // Told from inside the web view's own signal: it goes once that has returned.
    body_->hide();
    body_->deleteLater();
    // Set at once, so that body() and a repeated call see the panel and not the widget waiting for
    // deletion.
    body_ = panel;
}

void DesktopDocViewer::openOutside() {
    // Launching reports nothing on failure.
    base::runDetached(attachment_viewer::openOutsideOrTell(this, choice_.url, choice_.name,
                                                           QStringLiteral("Couldn't open: ")),
                      QString());
}
