#pragma once

#include <QWidget>

class ChatMediaState;
class MediaGrid;
class MediaRowList;
class QLabel;
class QStackedWidget;
class QTabBar;

// What one conversation shared: "Media", "Links" and "Docs" tabs over its newest 500
// messages, live. Links open in the browser; documents outside the program.
class ChatMediaScreen final : public QWidget {
    Q_OBJECT
public:
    ChatMediaScreen(QString chatId, QString title, QWidget* parent = nullptr);

    [[nodiscard]] ChatMediaState* state() const { return state_; }
    [[nodiscard]] QTabBar* tabs() const { return tabs_; }
    [[nodiscard]] MediaGrid* mediaGrid() const { return grid_; }
    [[nodiscard]] MediaRowList* linksList() const { return links_; }
    [[nodiscard]] MediaRowList* docsList() const { return docs_; }
    // The text shown in place of a tab's list (empty while the tab has items).
    [[nodiscard]] QString emptyText(int tab) const;
    [[nodiscard]] bool isLoading() const;

private:
    void sync();
    void openLink(int row);
    void openDoc(int row);
    void openMedia(int index);

    ChatMediaState* state_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    MediaGrid* grid_;
    MediaRowList* links_;
    MediaRowList* docs_;
    QList<QStackedWidget*> tabBodies_;
    QList<QLabel*> empties_;
};
