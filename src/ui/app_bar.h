#pragma once

#include <QWidget>

class QHBoxLayout;

namespace ui {

class IconButton;

// A page's top bar: a leading back arrow (a close cross on a full-screen dialog page; none
// on the first page), the title and trailing actions. Leading pops the navigator.
class AppBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // Any widget to the right (icon buttons, a menu); the bar takes ownership.
    void addAction(QWidget* action);
    // Brand-coloured bar with white content (the default) or no fill with the palette's text.
    void setBranded(bool branded);
    [[nodiscard]] IconButton* leadingButton() const { return leading_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncLeading();
    void applyColors();
    [[nodiscard]] QColor foreground() const;

    IconButton* leading_;
    QString title_;
    QHBoxLayout* actions_;
    bool branded_ = true;
};

}  // namespace ui
