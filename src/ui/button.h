#pragma once

#include <QAbstractButton>
#include <optional>

namespace ui {

// A pill-shaped push button drawn by itself from the palette and the brand colour, so that
// it looks the same under any style sheet.
class Button final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind {
        Filled,    // brand fill, white text: the main action
        Tonal,     // faint brand fill
        Outlined,  // divider outline
        Text,      // brand text, no fill
    };

    explicit Button(const QString& text, Kind kind = Kind::Text, QWidget* parent = nullptr);

    void setKind(Kind kind);
    [[nodiscard]] Kind kind() const { return kind_; }
    // Draws in the danger colour (a destructive action).
    void setDestructive(bool destructive);
    [[nodiscard]] bool isDestructive() const { return destructive_; }
    // Draws in this colour instead of the brand colour (a button on an inverse surface).
    void setAccent(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QColor accent() const;

    Kind kind_;
    bool destructive_ = false;
    std::optional<QColor> accent_;
    bool hovered_ = false;
};

}  // namespace ui
