#pragma once

#include <QWidget>

namespace ui {

// A one-pixel horizontal rule in the theme's divider colour, repainted from the palette so
// that it follows a change of theme. `indent` leaves the left part empty (rows with icons).
class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(int indent = 0, QWidget* parent = nullptr);

    [[nodiscard]] int indent() const { return indent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int indent_;
};

}  // namespace ui
