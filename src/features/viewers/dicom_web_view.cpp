#include "features/viewers/dicom_web_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "features/viewers/dicom_web_hooks.h"
#include "features/viewers/dicom_web_page.h"
#include "features/viewers/dicom_web_pool.h"

namespace {

// Black at 87 %, over the page while it has not shown its scan.
class Cover final : public QWidget {
public:
    Cover(const DicomWebHooks& hooks, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        if (hooks.busyIndicator) column->addWidget(hooks.busyIndicator(this), 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Opening DICOM viewer…"), this);
        text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); font-size: 14px;"));
        column->addSpacing(12);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 222));
    }
};

}  // namespace

DicomWebView::DicomWebView(const DicomWebHooks& hooks, QString url, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      page_(DicomWebPool::instance().acquire(hooks)),
      view_(new QWebEngineView(this)),
      cover_(new Cover(hooks, this)),
      failed_(hooks.failed) {
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(cover_);
    stack->addWidget(view_);
    cover_->raise();
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok) onLoadFinished();
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus && failed_) failed_();
            });
    // A kept page has loaded already: it is told its scan at once.
    if (DicomWebPool::instance().isLoaded(page_)) onLoadFinished();
}

// The view lets the page go before it goes back to the pool.
DicomWebView::~DicomWebView() {
    delete view_;
    DicomWebPool::instance().release(page_);
}

QString DicomWebView::loadScript(const QString& url) {
    // A one-element JSON array gives the URL as a JSON string, quotes and escapes included.
    const QByteArray array = QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact);
    return QStringLiteral("window.loadDicomUrl(") +
           QString::fromUtf8(array.mid(1, array.size() - 2)) + QStringLiteral(")");
}

void DicomWebView::onLoadFinished() {
    // Every finished load runs the call again; its failures are the page's own to show.
    QPointer<DicomWebView> self(this);
    page_->runJavaScript(loadScript(url_), [self](const QVariant&) {
        if (!self || self->ready_) return;
        self->ready_ = true;
        self->cover_->hide();
        emit self->readyChanged();
    });
}
