#pragma once

#include <QPixmap>
#include <QWidget>

// The program's logo: a square of the given size with corners of 0.22 x size, the logo
// asset clipped to that shape, and optionally a soft drop shadow below it.
class AppLogo final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kAssetPath[] = ":/assets/logo/logo_1024.png";

    explicit AppLogo(int size, bool shadow = false, QWidget* parent = nullptr);

    [[nodiscard]] int logoSize() const { return size_; }
    [[nodiscard]] bool hasShadow() const { return shadow_; }
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

    // The logo asset at full size.
    [[nodiscard]] static const QPixmap& image();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    bool shadow_;
    QPixmap scaled_;
};
