#pragma once

#include <QWidget>

namespace ui {
class IconButton;
}  // namespace ui
class QLineEdit;

// The home screen's normal app bar: the logo and "Zelqo", then the announcements, search and
// overflow-menu buttons. No back or drawer button of its own.
class HomeAppBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit HomeAppBar(QWidget* parent = nullptr);

    [[nodiscard]] ui::IconButton* announcementsButton() const { return announcements_; }
    [[nodiscard]] ui::IconButton* searchButton() const { return search_; }
    [[nodiscard]] ui::IconButton* menuButton() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    ui::IconButton* announcements_;
    ui::IconButton* search_;
    ui::IconButton* menu_;
};

// The app bar while the chat search is open: a back arrow, the search field and, while the
// query is not empty, a cross that empties it.
class HomeSearchBar final : public QWidget {
    Q_OBJECT
public:
    explicit HomeSearchBar(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return field_; }
    [[nodiscard]] ui::IconButton* backButton() const { return back_; }
    [[nodiscard]] ui::IconButton* clearButton() const { return clear_; }
    // Shows the cross only for a query that is not empty.
    void setQueryEmpty(bool empty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    ui::IconButton* back_;
    QLineEdit* field_;
    ui::IconButton* clear_;
};

// The colours of the home screen's app bars in the theme shown now.
struct HomeBarColors final {
    QColor background;
    QColor foreground;
    [[nodiscard]] static HomeBarColors current();
};
