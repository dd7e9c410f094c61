#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with the controls whose stock drawing reads
// only in a light theme (the check box) drawn from the palette of the moment instead.
// AppTheme::apply installs it once.
class AppStyle final : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
