#include "features/viewers/dicom_web_pool.h"

#include <malloc.h>

#include <QColor>
#include <QCoreApplication>
#include <QWebEngineProfile>

#include "features/viewers/dicom_page_scheme.h"
#include "features/viewers/dicom_web_page.h"

namespace {

constexpr char kLoaded[] = "zelqoLoaded";

}  // namespace

DicomWebPool& DicomWebPool::instance() {
    // Never deleted: its page and profile go before the web engine does (shutDown).
    static auto* pool = new DicomWebPool;
    return *pool;
}

DicomWebPool::DicomWebPool() {
    keep_.setSingleShot(true);
    keep_.setInterval(kKeepFor);
    connect(&keep_, &QTimer::timeout, this, &DicomWebPool::drop);
}

DicomWebPool::~DicomWebPool() = default;

void DicomWebPool::shutDown() {
    DicomWebPool& pool = instance();
    pool.keep_.stop();
    pool.page_.clear();
    qDeleteAll(pool.findChildren<DicomWebPage*>(Qt::FindDirectChildrenOnly));
    delete pool.profile_;
    pool.profile_ = nullptr;
}

DicomWebPage* DicomWebPool::makePage(const DicomWebHooks& hooks) {
    if (!profile_) {
        profile_ = DicomWebPage::makeProfile(hooks, nullptr);
        // Post routines run newest first: this one before the web engine's own, registered
        // when the first profile started the engine.
        static bool registered = false;
        if (!registered) {
            registered = true;
            qAddPostRoutine(&DicomWebPool::shutDown);
        }
    }
    // The pool's child, so that no page outlives the profile.
    auto* page = new DicomWebPage(profile_, this);
    page->setBackgroundColor(Qt::black);
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        page->setProperty(kLoaded, ok);
        if (ok) emit pageLoaded(page);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A renderer that ended is not shown again: the next view gets a new page.
                if (status == QWebEnginePage::NormalTerminationStatus || page != page_) return;
                page_.clear();
                if (!inUse_) page->deleteLater();
                inUse_ = false;
            });
    page->load(DicomPageScheme::pageUrl());
    return page;
}

DicomWebPage* DicomWebPool::acquire(const DicomWebHooks& hooks) {
    keep_.stop();
    if (page_ && !inUse_) {
        inUse_ = true;
        return page_;
    }
    if (!page_) {
        page_ = makePage(hooks);
        inUse_ = true;
        return page_;
    }
    // The kept page is on show elsewhere: this view's page is its own.
    return makePage(hooks);
}

void DicomWebPool::release(DicomWebPage* page) {
    if (!page) return;
    if (page != page_) {
        delete page;
    } else {
        inUse_ = false;
        // Kept blank, so that the next view does not open on this scan.
        page->runJavaScript(QStringLiteral("window.dicomViewer && window.dicomViewer.clear()"));
    }
    if (!inUse_) keep_.start();
}

bool DicomWebPool::warm(const DicomWebHooks& hooks) {
    if (!DicomWebPage::prepareEngine(hooks)) return false;
    if (!page_) {
        page_ = makePage(hooks);
        inUse_ = false;
        keep_.start();
    }
    return true;
}

bool DicomWebPool::isLoaded(const DicomWebPage* page) const {
    return page && page->property(kLoaded).toBool();
}

void DicomWebPool::drop() {
    if (inUse_) return;
    keep_.stop();
    // The renderer ends with its page. The profile (and the scan source its scheme handler
    // holds) goes too unless the page of a view open beside the kept one still uses it.
    delete page_;
    if (findChildren<DicomWebPage*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        delete profile_;
        profile_ = nullptr;
    }
    // What they freed goes back to the system.
    malloc_trim(0);
}
