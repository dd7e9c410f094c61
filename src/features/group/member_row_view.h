#pragma once

#include <QWidget>

#include "features/group/group_members_state.h"

class QLabel;

namespace ui {
class NetworkImageView;
}

// One member's row: avatar, label (" (you)" on mine) with ADMIN and PAUSED badges, the
// number, and the pause end or a "more" mark. A tap or a long press asks for the menu
// when the row has one.
class MemberRowView final : public QWidget {
    Q_OBJECT
public:
    explicit MemberRowView(QWidget* parent = nullptr);

    void setData(const MemberRowData& data);
    [[nodiscard]] const MemberRowData& data() const { return data_; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] bool showsMoreIcon() const;

signals:
    void menuRequested(const QString& uid);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MemberRowData data_;
    ui::NetworkImageView* avatar_;
    QLabel* monogram_;
    QLabel* title_;
    QLabel* adminBadge_;
    QLabel* pausedBadge_;
    QLabel* subtitle_;
    QLabel* until_;
    QLabel* more_;
};
