/*
 * Shows the host's controls as a bottom sheet: room-wide buttons, raised hands and a row per
 * person. A HostControlState owned by the sheet supplies the data and carries out the actions; the
 * widgets only draw it and pass presses back. Its changed signal leads to rebuild(), which redraws
 * the whole column from a snapshot when something shown is different. The state also decides when
 * the sheet closes, and the value given to close() travels through the overlay to become the bool
 * that open() returns.
 */
#include "features/room/host_control_sheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/room/host_control_state.h"
#include "features/room/person_row.h"
#include "features/room/room_colors.h"
#include "features/room/room_sheet_layout.h"
#include "theme/app_theme.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

using RoomAction = HostControlState::RoomAction;

const QColor kAmber(0xF5, 0xA6, 0x23);
const QColor kDarkTeal(0x00, 0x4D, 0x40);

// Matches lower-case role names exactly, so "Host" would come out grey; callers must lower the
// case first. An unknown or empty role is grey too.
QColor roleColour(const QString& role) {
    if (role == QLatin1String("host")) return AppTheme::brand();
    if (role == QLatin1String("cohost")) return kDarkTeal;
    if (role == QLatin1String("speaker")) return kAmber;
    return room_colors::kGrey;
}

QLabel* roleChip(const QString& role, QWidget* parent) {
    auto* chip = new ui::PlainLabel(HostControlState::roleChipText(role), parent);
    const QColor c = roleColour(role);
    QColor tint = c;
    tint.setAlphaF(0.12);
    // The tint is written as HexArgb because the plain name() drops the alpha, which would paint
    // the background in the same solid colour as the text.
    chip->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 6px; }")
            .arg(c.name(), tint.name(QColor::HexArgb)));
    chip->setFont(ui::Style::font(11, QFont::Medium));
    return chip;
}

// The action alone does not settle the icon, since Lock and Record change meaning with their
// label. The label texts here must match those the state produces: Record with "Stop rec" gives
// Stop, with "Saving…" gives Upload, and with any other label the record dot.
ui::Glyph glyphOf(const HostControlState::RoomButton& b) {
    switch (b.action) {
        case RoomAction::MuteAll:
            return ui::Glyph::MicOff;
        case RoomAction::Lock:
            return b.label == QLatin1String("Unlock") ? ui::Glyph::LockOpen : ui::Glyph::Lock;
        case RoomAction::Record:
            if (b.label == QLatin1String("Stop rec")) return ui::Glyph::Stop;
            return b.label == QLatin1String("Saving…") ? ui::Glyph::Upload : ui::Glyph::RecordDot;
        case RoomAction::EndForAll:
            return ui::Glyph::Exit;
    }
    return ui::Glyph::More;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(13, QFont::Bold));
    label->setContentsMargins(16, 12, 16, 4);
    return label;
}

}  // namespace

// The state is a child of the sheet and is destroyed with it. body_ has to be set before rebuild()
// runs, and the call at the end draws the first content without waiting for a changed signal.
HostControlSheet::HostControlSheet(QString meetingId, media_room::Room* room, QString openerRole,
                                   QWidget* parent)
    : QWidget(parent),
      state_(new HostControlState(std::move(meetingId), room, std::move(openerRole), this)) {
    setObjectName(QStringLiteral("host_control_sheet"));
    body_ = room_sheet_layout::scrollingColumn(this);

    connect(state_, &HostControlState::changed, this, &HostControlSheet::rebuild);
    connect(state_, &HostControlState::snack, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &HostControlState::closeRequested, this, [this] {
        if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(false);
    });
    // Closing with true tells the caller of open() that the meeting was ended for everyone;
    // closeRequested closes with false.
    connect(state_, &HostControlState::endedForAll, this, [this] {
        if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(true);
    });
    connect(state_, &HostControlState::confirmEndForAll, this, [this] {
        base::runDetached(askEndForAll(this), QStringLiteral("[host controls] end for all"));
    });
    rebuild();
}

// The sheet can be destroyed while the question is open, so it is held by a QPointer and checked
// again after the await. A sheet that is gone, or a "no", leaves the meeting running.
QCoro::Task<> HostControlSheet::askEndForAll(QPointer<HostControlSheet> self) {
    const bool yes = co_await ui::Dialog::confirm(
        self, QStringLiteral("End meeting for everyone?"),
        QStringLiteral("This disconnects all participants and closes the room."),
        QStringLiteral("End"));
    if (self && yes) self->state_->endForAll();
}

void HostControlSheet::rebuild() {
    // The snapshot must hold every state value drawn below. One left out would not redraw the
    // sheet when it alone changed, because an equal snapshot returns early and keeps the present
    // widgets.
    Shown now{state_->modeChip(),      state_->roomButtons(), state_->raisedHands(),
              state_->inRoomHeading(), state_->alone(),       state_->rows(),
              state_->busy()};
    if (shown_ == now) return;
    shown_ = std::move(now);
    const Shown& shown = *shown_;
    room_sheet_layout::clear(body_);
    QWidget* content = body_->parentWidget();
    const auto& mode = shown.mode;
    // The mode is lowered to suit roleColour(); without a mode the header gets no chip.
    body_->addWidget(room_sheet_layout::header(ui::Glyph::Shield, QStringLiteral("Host controls"),
                                               mode ? roleChip(mode->toLower(), nullptr) : nullptr,
                                               content));

    // Room actions, wrapped two to a row.
    auto* actions = new QWidget(content);
    auto* grid = new QGridLayout(actions);
    grid->setContentsMargins(16, 0, 16, 8);
    grid->setSpacing(10);
    const QList<HostControlState::RoomButton>& buttons = shown.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        const auto& b = buttons[i];
        auto* button = new ui::Button(b.label, ui::Button::Kind::Outlined, actions);
        button->setObjectName(QStringLiteral("room_action_%1").arg(i));
        button->setIcon(ui::Glyphs::icon(
            glyphOf(b), b.destructive ? QColor(0xD3, 0x2F, 0x2F) : AppTheme::brand(), 18));
        button->setDestructive(b.destructive);
        button->setEnabled(b.enabled);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Copied for the lambda because b refers into shown_, which the next rebuild replaces. The
        // ids and menus below are copied for the same reason.
        const RoomAction action = b.action;
        connect(button, &QAbstractButton::clicked, state_,
                [this, action] { state_->press(action); });
        // Fills row by row: with three buttons, i = 2 lands in row 1, column 0, and the cell
        // beside it stays empty.
        grid->addWidget(button, i / 2, i % 2);
    }
    body_->addWidget(actions);

    const QList<HostControlState::RaisedHand>& hands = shown.hands;
    if (!hands.isEmpty()) {
        body_->addWidget(heading(QStringLiteral("Raised hands · %1").arg(hands.size()), content));
        for (const auto& hand : hands) {
            auto* row = new PersonRow(
                PersonLine{hand.id, PersonLine::initialOf(hand.name), hand.name, {}, false},
                content);
            row->addDetail(new ui::GlyphView(ui::Glyph::Hand, 16, kAmber, row));
            auto* lower = new ui::Button(QStringLiteral("Lower"), ui::Button::Kind::Text, row);
            auto* speak = new ui::Button(QStringLiteral("Let speak"), ui::Button::Kind::Tonal, row);
            // While the state is busy the per-person buttons are disabled; the room buttons above
            // follow their own enabled flag instead.
            for (ui::Button* b : {lower, speak}) b->setEnabled(!shown.busy);
            const QString id = hand.id;
            connect(lower, &QAbstractButton::clicked, state_,
                    [this, id] { state_->lowerHand(id); });
            connect(speak, &QAbstractButton::clicked, state_, [this, id] { state_->letSpeak(id); });
            row->addTrailing(lower);
            row->addTrailing(speak);
            body_->addWidget(row);
        }
    }

    body_->addWidget(heading(shown.heading, content));
    // The note does not replace the list: rows are still drawn below it if the state has some.
    if (shown.alone) {
        auto* alone =
            new ui::PlainLabel(QStringLiteral("You're the only one here so far."), content);
        alone->setForegroundRole(QPalette::PlaceholderText);
        alone->setContentsMargins(16, 0, 16, 8);
        body_->addWidget(alone);
    }
    for (const HostControlState::Row& r : shown.rows) {
        auto* row = new PersonRow(
            PersonLine{r.identity, PersonLine::initialOf(r.label), r.label, {}, r.muted}, content);
        row->addDetail(roleChip(r.role, row));
        if (r.handRaised) row->addDetail(new ui::GlyphView(ui::Glyph::Hand, 14, kAmber, row));
        if (r.muted)
            row->addDetail(new ui::GlyphView(ui::Glyph::MicOff, 14, room_colors::kGrey, row));
        // The icon shows how the microphone is now, while the text names what a press does: a
        // muted person has MicOff with "Ask to unmute". Both cases call toggleMute(), which gets
        // only the identity.
        auto* mic = new ui::IconButton(
            r.muted ? ui::Glyph::MicOff : ui::Glyph::Mic,
            r.muted ? QStringLiteral("Ask to unmute") : QStringLiteral("Mute"), row);
        mic->setColor(r.muted ? room_colors::kGrey : AppTheme::brand());
        mic->setEnabled(!shown.busy);
        const QString id = r.identity;
        connect(mic, &QAbstractButton::clicked, state_, [this, id] { state_->toggleMute(id); });
        row->addTrailing(mic);
        // With no actions for this person the button is left out, so an empty menu cannot open.
        if (!r.menu.isEmpty()) {
            auto* more = new ui::IconButton(ui::Glyph::MoreVert, QStringLiteral("More"), row);
            more->setEnabled(!shown.busy);
            const QList<HostControlState::RowAction> menu = r.menu;
            // The items are made at each press from the menu copied at this rebuild. Each one
            // captures the state itself and not the sheet.
            connect(more, &QAbstractButton::clicked, state_, [this, more, id, menu] {
                QList<ui::MenuItem> items;
                for (const HostControlState::RowAction a : menu) {
                    items.append({HostControlState::rowActionText(a),
                                  [state = state_, id, a] { state->act(id, a); }});
                }
                ui::popupMenu(more, items, state_);
            });
            row->addTrailing(more);
        }
        body_->addWidget(row);
    }
    // Takes up the spare height so that a short list stays at the top.
    body_->addStretch(1);
}

QCoro::Task<bool> HostControlSheet::open(QWidget* context, QString meetingId,
                                         media_room::Room* room, QString openerRole) {
    ui::SheetOptions options;
    options.draggable = ui::SheetExtent{0.6, 0.4, 0.92};
    const QVariant result = co_await ui::BottomSheet::show(
        context, new HostControlSheet(std::move(meetingId), room, std::move(openerRole)), options);
    // An invalid QVariant converts to false, so a sheet closed without a value counts as not
    // having ended the meeting.
    co_return result.toBool();
}
