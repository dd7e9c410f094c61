#pragma once

#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class ChatMediaState;
class MediaGrid;
class MediaRowList;
class QLabel;
class QStackedWidget;
class QTabBar;

// The route's arguments: the chat and the title the conversation was opened with.
struct ChatMediaRouteArgs final {
    static constexpr char kPath[] = "/chat-media";

    QString chatId;
    QString title;

    [[nodiscard]] static ChatMediaRouteArgs from(const QVariant& extra);
    [[nodiscard]] QVariantMap toExtra() const;
};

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

    ChatMediaState* state_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    MediaGrid* grid_;
    MediaRowList* links_;
    MediaRowList* docs_;
    QList<QStackedWidget*> tabBodies_;
    QList<QLabel*> empties_;
};
