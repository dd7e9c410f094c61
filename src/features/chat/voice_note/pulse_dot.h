#pragma once

#include <QWidget>

class QVariantAnimation;

// The recording bar's red 10 px dot, fading between 0.35 and 1.0 over 700 ms each way while
// it is shown. The animation is made when the dot is first shown.
class PulseDot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 10;
    static constexpr int kHalfPeriodMs = 700;

    explicit PulseDot(QWidget* parent = nullptr);

    [[nodiscard]] double opacity() const { return opacity_; }
    [[nodiscard]] bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* animation_ = nullptr;
    double opacity_ = 1.0;
};
