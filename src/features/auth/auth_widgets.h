#pragma once

#include <QAbstractButton>
#include <QValidator>
#include <optional>

#include "ui/glyphs.h"

class QLabel;
class BusyIndicator;

// Keeps only the digits of what is typed or pasted, at most `maxDigits` of them (0: any
// number), so that a number field never holds anything else.
class DigitsValidator final : public QValidator {
    Q_OBJECT
public:
    explicit DigitsValidator(int maxDigits, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    int maxDigits_;
};

// A full-width action button of the sign-in screens: filled in the brand colour or outlined,
// with an optional leading icon; while busy it shows a spinner instead of its text and
// ignores clicks.
class SignInButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined };

    SignInButton(const QString& text, Kind kind, int height, QWidget* parent = nullptr);

    void setLeadingIcon(std::optional<ui::Glyph> icon);
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return busy_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind kind_;
    int height_;
    std::optional<ui::Glyph> icon_;
    bool busy_ = false;
    bool hovered_ = false;
    BusyIndicator* spinner_;
};

// The country box in front of a number field: the flag, "+" and the dial code, and a
// drop-down arrow. A click opens the country picker (the owner does that).
class CountryButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CountryButton(QWidget* parent = nullptr);

    void setCountry(const QString& flag, const QString& dialCode);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString flag_;
    QString dialCode_;
};

namespace auth_ui {

// A label in the theme's font; `secondary` takes the grey of secondary text.
[[nodiscard]] QLabel* label(const QString& text, int pixelSize, QFont::Weight weight,
                            bool secondary, QWidget* parent);
// A spinner of `size` in `color` (the brand colour when none is given).
[[nodiscard]] BusyIndicator* spinner(int size, std::optional<QColor> color, QWidget* parent);
// A pale tint of the brand colour for banners and notes, light or dark.
[[nodiscard]] QColor brandTint(const QPalette& palette);

}  // namespace auth_ui
