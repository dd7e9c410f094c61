#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/fs_status.h"
#include "features/home/tabs/status_tab_state.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class StatusRow;

// The home screen's second tab: the 24-hour stories I may see, grouped by author. "My status"
// comes first with buttons to post a photo or a text; below it one row per other author, the
// most recently active first, ringed in the accent colour until I have seen all their
// stories. Rows are kept by author across snapshots. Its state holds the listeners; the tab
// lays out what it gives.
class StatusTab final : public QWidget {
    Q_OBJECT
public:
    using OpenViewer = std::function<void(QWidget* context, const QList<FsStatus>& stories,
                                          const QString& author)>;
    using OpenCompose = std::function<void(QWidget* context, bool openCamera)>;

    StatusTab(OpenViewer openViewer, OpenCompose openCompose, QWidget* parent = nullptr);

    [[nodiscard]] StatusTabState& state() const { return *state_; }

    enum class View { Waiting, Error, List };
    [[nodiscard]] View view() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] StatusRow* myStatus() const { return mine_; }
    // The author rows in the order shown.
    [[nodiscard]] QList<StatusRow*> authorRows() const;
    [[nodiscard]] QStringList authorOrder() const { return order_; }
    [[nodiscard]] bool showsRecentHeading() const;
    [[nodiscard]] bool showsHint() const;

    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);

    void tapMyStatus();
    void tapAuthor(const QString& authorId);

private:
    void onStatuses();
    void syncAuthorRow(const QString& authorId);

    StatusTabState* state_;
    OpenViewer openViewer_;
    OpenCompose openCompose_;

    QStackedWidget* stack_;
    QWidget* waiting_;
    QLabel* errorLabel_;
    StatusRow* mine_;
    QLabel* heading_;
    QVBoxLayout* rows_;
    QLabel* hint_;
    QVBoxLayout* list_;
    QHash<QString, StatusRow*> rowByAuthor_;
    QStringList order_;
};
