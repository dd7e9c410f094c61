#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <cmath>

#include "ui/button.h"

namespace {

double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// A disabled filled button that tells the member why it waits must stay readable: the pale fill
// with a faded white label read as an empty bar.
TEST(ButtonLook, ADisabledFilledLabelStaysReadableInTheLightTheme) {
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    for (const QColor accent : {QColor(0xF5, 0x9E, 0x0B), QColor(0x00, 0x70, 0x61)}) {
        ui::Button button(QStringLiteral("Request sent — pending"), ui::Button::Kind::Filled);
        button.setPalette(light);
        button.setAccent(accent);
        button.setEnabled(false);
        button.resize(320, 44);
        const QImage image = button.grab().toImage();
        const QColor fill = image.pixelColor(12, image.height() / 2);
        double best = 1.0;
        // Only where the label is: outside the pill the grab is transparent.
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y)
                best = std::max(best, contrast(fill, image.pixelColor(x, y)));
        }
        EXPECT_GE(best, 3.0) << accent.name().toStdString();
    }
}
