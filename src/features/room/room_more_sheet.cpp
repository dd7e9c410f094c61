/*
 * Shows the offered items as a list of buttons in a bottom sheet and hands back the one chosen.
 * The static coroutine builds the list, shows it and waits. A click closes the enclosing overlay
 * with the item's number, which comes back as the sheet's result and is turned into an item again.
 * The items must therefore survive the trip through an int.
 */
#include "features/room/room_more_sheet.h"

#include <QVBoxLayout>

#include "features/home/list_entry_button.h"
#include "features/room/presentation_plan.h"
#include "ui/bottom_sheet.h"
#include "ui/overlay.h"

namespace {

using room_layout::MoreItem;
using ui::Glyph;

struct Look final {
    Glyph icon;
    QString title;
    QString subtitle;
};

// For items that toggle, title and icon come from the model's current state, mostly naming what a
// press will do; the speaker entry names the present state instead.
Look lookOf(MoreItem item, const RoomMoreSheet::Model& m) {
    switch (item) {
        case MoreItem::RaiseHand:
            return m.handRaised ? Look{Glyph::Hand, QStringLiteral("Lower hand"), {}}
                                : Look{Glyph::Hand, QStringLiteral("Raise hand"), {}};
        case MoreItem::ToggleLayout:
            return m.gallery ? Look{Glyph::Person, QStringLiteral("Speaker view"), {}}
                             : Look{Glyph::Apps, QStringLiteral("Gallery view"), {}};
        case MoreItem::ScreenShare:
            return m.screenSharing ? Look{Glyph::Stop, QStringLiteral("Stop sharing"), {}}
                                   : Look{Glyph::Laptop, QStringLiteral("Share screen"), {}};
        case MoreItem::Whiteboard:
            return m.whiteboardOpen ? Look{Glyph::Close, QStringLiteral("Close whiteboard"), {}}
                                    : Look{Glyph::Pencil, QStringLiteral("Whiteboard"), {}};
        case MoreItem::PresentSlides:
            return {Glyph::Presenter, QStringLiteral("Present slides"),
                    presentation_plan::formatsLine()};
        case MoreItem::StopPresenting:
            return {Glyph::Stop, QStringLiteral("Stop presenting"), {}};
        case MoreItem::Speaker:
            return m.speakerOn ? Look{Glyph::AudioTrack, QStringLiteral("Speaker on"), {}}
                               : Look{Glyph::Smartphone, QStringLiteral("Earpiece"), {}};
        case MoreItem::Participants:
            return {Glyph::Groups, QStringLiteral("Participants"), {}};
        case MoreItem::HostControls:
            // The last item breaks out to the final return, so every path yields a look.
            break;
    }
    return {Glyph::Shield, QStringLiteral("Host controls"), {}};
}

}  // namespace

RoomMoreSheet::RoomMoreSheet(const Model& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("room_more_sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    for (const MoreItem item : model_.items) {
        const Look look = lookOf(item, model_);
        auto* button = new ListEntryButton(look.icon, look.title, look.subtitle, this);
        connect(button, &QAbstractButton::clicked, this, [this, item] {
            // The overlay is looked up at the click, because the list is built before it is put
            // into a sheet. Outside an overlay a click does nothing.
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(int(item));
        });
        // Appended once per item and in the same order, which lets entry() use an item's position
        // in the model as the index of its button.
        entries_.append(button);
        column->addWidget(button);
    }
}

ListEntryButton* RoomMoreSheet::entry(MoreItem item) const {
    const qsizetype at = model_.items.indexOf(item);
    return at < 0 ? nullptr : entries_.value(at);
}

QCoro::Task<std::optional<MoreItem>> RoomMoreSheet::choose(QWidget* context, Model model) {
    auto* content = new RoomMoreSheet(model);
    const QVariant result = co_await ui::BottomSheet::show(context, content);
    // Dismissal is told by an invalid variant and not by zero, since RaiseHand is the enum's first
    // value and travels as 0.
    if (!result.isValid()) co_return std::nullopt;
    co_return MoreItem(result.toInt());
}
