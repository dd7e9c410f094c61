#pragma once

#include <QWidget>

#include "core/firestore/fs_message.h"
#include "features/viewers/doc_viewer_choice.h"

// The full-screen page for one attachment: a PDF view, a zoomable image, the DICOM viewer,
// the office viewer (which brings its own app bar), a video player, or a panel that offers
// to open the file outside the program (also where the scan viewer cannot start or stops).
// Black behind scans, white otherwise.
class DesktopDocViewer final : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDocViewer(FsMessage message, QWidget* parent = nullptr);

    [[nodiscard]] const DocViewerChoice& choice() const { return choice_; }
    // The body widget the choice made.
    [[nodiscard]] QWidget* body() const { return body_; }

private:
    QWidget* makeBody();
    QWidget* makePanel();
    // The scan viewer's renderer ended: its place goes to the "open elsewhere" panel.
    void replaceFailedViewer();
    void openOutside();

    FsMessage message_;
    DocViewerChoice choice_;
    QWidget* body_ = nullptr;
};
