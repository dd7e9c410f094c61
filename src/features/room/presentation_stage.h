#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class PresentationStageState;
struct FsPresentation;

namespace ui {
class Button;
class IconButton;
class ZoomableImageView;
}  // namespace ui

// The room's slide stage: the shown page on black, zoomable, with the presenter's arrows and
// "Stop" under it, or the viewers' line naming the deck and the slide.
class PresentationStage final : public QWidget {
    Q_OBJECT
public:
    explicit PresentationStage(QWidget* parent = nullptr);

    void present(const FsPresentation& presentation, bool isPresenter);
    [[nodiscard]] PresentationStageState* state() const { return state_; }
    [[nodiscard]] ui::IconButton* previousButton() const { return previous_; }
    [[nodiscard]] ui::IconButton* nextButton() const { return next_; }
    [[nodiscard]] ui::Button* stopButton() const { return stop_; }
    [[nodiscard]] QString statusText() const;

signals:
    void pageRequested(int page);
    void stopRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void elideNames();

    PresentationStageState* state_;
    QStackedWidget* content_;
    QLabel* error_;
    ui::ZoomableImageView* slide_;
    QWidget* controls_;
    ui::IconButton* previous_;
    QLabel* page_;
    ui::IconButton* next_;
    QLabel* presenterName_;
    ui::Button* stop_;
    QWidget* viewerBar_;
    QLabel* viewerText_;
};
