#pragma once

#include <QWidget>

class HomeIconButton;
class QLineEdit;

// The home screen's normal app bar: the logo and "Zelqo", then the announcements, search and
// overflow-menu buttons. No back or drawer button of its own.
class HomeAppBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit HomeAppBar(QWidget* parent = nullptr);

    [[nodiscard]] HomeIconButton* announcementsButton() const { return announcements_; }
    [[nodiscard]] HomeIconButton* searchButton() const { return search_; }
    [[nodiscard]] HomeIconButton* menuButton() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    HomeIconButton* announcements_;
    HomeIconButton* search_;
    HomeIconButton* menu_;
};

// The app bar while the chat search is open: a back arrow, the search field and, while the
// query is not empty, a cross that empties it.
class HomeSearchBar final : public QWidget {
    Q_OBJECT
public:
    explicit HomeSearchBar(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return field_; }
    [[nodiscard]] HomeIconButton* backButton() const { return back_; }
    [[nodiscard]] HomeIconButton* clearButton() const { return clear_; }
    // Shows the cross only for a query that is not empty.
    void setQueryEmpty(bool empty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    HomeIconButton* back_;
    QLineEdit* field_;
    HomeIconButton* clear_;
};

// The colours of the home screen's app bars in the theme shown now.
struct HomeBarColors final {
    QColor background;
    QColor foreground;
    [[nodiscard]] static HomeBarColors current();
};
