#pragma once

#include <QWidget>

class QVariantAnimation;

// A small spinning arc in the accent colour: a page that is still working.
class BusyIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size = 36, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    double turn_ = 0;
    QVariantAnimation* spin_;
};
