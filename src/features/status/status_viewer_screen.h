#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

#include "core/firestore/fs_status.h"

class QPainter;

class ChatAvatar;
class StatusViewerState;

namespace ui {
class NetworkImageView;
}

// One author's stories full screen on black: the progress row, the author and the story's
// age, the story itself, its caption and, for my own stories, the viewers bar. A tap in the
// left third goes back, elsewhere forward; holding pauses; a downward fling or × closes.
class StatusViewerScreen final : public QWidget {
    Q_OBJECT
public:
    StatusViewerScreen(QList<FsStatus> statuses, QString authorUid, int initialIndex,
                       QWidget* parent = nullptr);

    [[nodiscard]] StatusViewerState& state() { return *state_; }
    // The layer above the picture that draws the progress row, header, caption and viewers bar.
    [[nodiscard]] QWidget* chrome() const { return chrome_; }
    // Pauses the story while the sheet of who has seen it is open.
    void showViewers();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showStory();
    void leave();
    void showAuthor();
    [[nodiscard]] QRect closeRect() const;
    [[nodiscard]] QRect viewersRect() const;
    void paintChrome(QPainter& p);

    StatusViewerState* state_;
    ui::NetworkImageView* image_;
    QWidget* chrome_;
    ChatAvatar* avatar_;
    QTimer hold_;  // a press held this long pauses instead of tapping
    bool holding_ = false;
    QPoint pressAt_;
    qint64 pressedMs_ = 0;
};
