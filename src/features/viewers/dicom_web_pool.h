#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

#include "features/viewers/dicom_web_hooks.h"

class DicomWebPage;
class QWebEngineProfile;

// The DICOM viewer's page, kept between views: a scan opened after the engine was warmed, or
// opened again, shows in a page that has loaded already, in a renderer that runs already,
// instead of a new profile, page and renderer process each time. A page that no view has shown
// for kKeepFor goes with its profile, its renderer process ends, and the freed heap goes back to
// the system. One page is kept; a second view open at the same time gets a page of its own.
class DicomWebPool final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kKeepFor{10};

    // The module's own (each copy of the module has its own).
    static DicomWebPool& instance();

    // A page for a new view, loading or loaded (isLoaded); the view gives it back.
    [[nodiscard]] DicomWebPage* acquire(const DicomWebHooks& hooks);
    // The view that showed `page` has let it go (it no longer shows it).
    void release(DicomWebPage* page);
    // Makes the kept page ahead of the first view: the engine, the profile and the renderer
    // start and the asset page loads while nobody waits. False when the engine cannot start.
    bool warm(const DicomWebHooks& hooks);

    [[nodiscard]] bool isLoaded(const DicomWebPage* page) const;
    // The page kept for the next view (nullptr: none); tests.
    [[nodiscard]] DicomWebPage* keptPage() const { return page_; }
    // Lets the kept page go now if no view shows it (what kKeepFor does).
    void drop();

signals:
    // A page of this pool has finished loading the asset page.
    void pageLoaded(DicomWebPage* page);

private:
    DicomWebPool();
    ~DicomWebPool() override;
    DicomWebPage* makePage(const DicomWebHooks& hooks);
    static void shutDown();

    QWebEngineProfile* profile_ = nullptr;
    QPointer<DicomWebPage> page_;
    bool inUse_ = false;
    QTimer keep_;
};
