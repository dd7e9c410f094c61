#pragma once

#include <QList>
#include <QWidget>

#include "core/firestore/fs_message.h"

class QStackedWidget;
class ZoomableNetworkImage;

namespace ui {
class AppBar;
}

// A black full-screen pager over image attachments: swipe (drag, arrow keys or the side
// buttons) from one to the next, zoom each, save the current one to the Pictures folder or
// share it. Pages are made when first shown.
class ImageGalleryScreen final : public QWidget {
    Q_OBJECT
public:
    ImageGalleryScreen(QList<FsMessage> images, int start, QWidget* parent = nullptr);

    [[nodiscard]] int currentIndex() const { return current_; }
    [[nodiscard]] int count() const { return int(images_.size()); }
    void setCurrentIndex(int index);
    // "2 / 5"
    [[nodiscard]] QString barTitle() const;
    // The attachment name, or "Photo 2 of 5".
    [[nodiscard]] QString imageTitle() const;
    [[nodiscard]] ZoomableNetworkImage* page(int index) const;

    void saveCurrent();
    void shareCurrent();

signals:
    void currentChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensurePage(int index);
    void placeArrows();

    QList<FsMessage> images_;
    int current_ = 0;
    ui::AppBar* bar_;
    QStackedWidget* pager_;
    QList<ZoomableNetworkImage*> pages_;
    QWidget* previous_;
    QWidget* next_;
    std::optional<QPoint> dragFrom_;
};
