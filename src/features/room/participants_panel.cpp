/*
 * Builds the sheet's column from its state and rebuilds it whole when the state reports a change.
 * The state object supplies the heading, the lines and whether "Manage" is offered; rebuild()
 * turns them into a header and rows. open() shows the panel in a bottom sheet and waits for the
 * value the sheet closes with.
 */
#include "features/room/participants_panel.h"

#include <QVBoxLayout>

#include "features/room/participants_panel_state.h"
#include "features/room/person_row.h"
#include "features/room/room_colors.h"
#include "features/room/room_sheet_layout.h"
#include "theme/app_theme.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/overlay.h"

ParticipantsPanel::ParticipantsPanel(media_room::Room* room, bool canManage, QWidget* parent)
    : QWidget(parent), state_(new ParticipantsPanelState(room, canManage, this)) {
    setObjectName(QStringLiteral("participants_panel"));
    body_ = room_sheet_layout::scrollingColumn(this);
    connect(state_, &ParticipantsPanelState::changed, this, &ParticipantsPanel::rebuild);
    rebuild();
}

void ParticipantsPanel::rebuild() {
    room_sheet_layout::clear(body_);
    QWidget* content = body_->parentWidget();
    // Stays null when managing is not allowed, and header() is then given no button.
    ui::Button* manage = nullptr;
    if (state_->canManage()) {
        manage = new ui::Button(QStringLiteral("Manage"), ui::Button::Kind::Text);
        manage->setObjectName(QStringLiteral("manage_button"));
        manage->setIcon(ui::Glyphs::icon(ui::Glyph::Shield, AppTheme::brand(), 18));
        connect(manage, &QAbstractButton::clicked, this, [this] {
            // This true comes out of BottomSheet::show() in open(), which is how the caller learns
            // that "Manage" was pressed.
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(true);
        });
    }
    body_->addWidget(
        room_sheet_layout::header(ui::Glyph::Group, state_->heading(), manage, content));
    for (const PersonLine& line : state_->lines()) {
        auto* row = new PersonRow(line, content);
        row->addTrailing(line.muted
                             ? new ui::GlyphView(ui::Glyph::MicOff, 20, room_colors::kGrey, row)
                             : new ui::GlyphView(ui::Glyph::Mic, 20, AppTheme::brand(), row));
        body_->addWidget(row);
    }
    body_->addStretch(1);
}

QCoro::Task<bool> ParticipantsPanel::open(QWidget* context, media_room::Room* room,
                                          bool canManage) {
    ui::SheetOptions options;
    options.draggable = ui::SheetExtent{0.55, 0.3, 0.92};
    const QVariant result =
        co_await ui::BottomSheet::show(context, new ParticipantsPanel(room, canManage), options);
    // A QVariant without a value converts to false, the same answer as not pressing "Manage".
    co_return result.toBool();
}
