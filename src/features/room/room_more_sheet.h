#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "features/room/room_layout_plan.h"

class ListEntryButton;

// The room's More sheet: the items the room offers now, each closing the sheet with itself.
class RoomMoreSheet final : public QWidget {
    Q_OBJECT
public:
    struct Model final {
        QList<room_layout::MoreItem> items;
        bool gallery = false;
        bool screenSharing = false;
        bool whiteboardOpen = false;
        bool speakerOn = true;
        bool handRaised = false;
    };

    explicit RoomMoreSheet(const Model& model, QWidget* parent = nullptr);

    [[nodiscard]] ListEntryButton* entry(room_layout::MoreItem item) const;
    [[nodiscard]] QList<room_layout::MoreItem> items() const { return model_.items; }

    // The chosen item; none when the sheet was dismissed.
    static QCoro::Task<std::optional<room_layout::MoreItem>> choose(QWidget* context, Model model);

private:
    Model model_;
    QList<ListEntryButton*> entries_;
};
