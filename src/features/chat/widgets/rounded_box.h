#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

struct ChatPalette;

// A plain rounded panel in a colour of the current theme, behind other widgets (the
// recording bar, the location sheet's error).
class RoundedBox final : public QWidget {
    Q_OBJECT
public:
    RoundedBox(double radius, std::function<QColor(const ChatPalette&)> fill,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const double radius_;
    const std::function<QColor(const ChatPalette&)> fill_;
};
