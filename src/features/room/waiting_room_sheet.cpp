/*
 * Shows the join requests as a column of rows and passes each decision to a WaitingRoomState that
 * the sheet owns as its child. Data runs one way: a button calls the state, and the column changes
 * only when the state emits changed(), which rebuilds it whole. A row therefore stays after a
 * click until a new list arrives without it.
 */
#include "features/room/waiting_room_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

#include "features/room/person_row.h"
#include "features/room/room_sheet_layout.h"
#include "features/room/waiting_room_state.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/plain_text.h"
#include "ui/popup_menu.h"

WaitingRoomSheet::WaitingRoomSheet(QString meetingId, QList<JoinRequest> known, QWidget* parent)
    : QWidget(parent), state_(new WaitingRoomState(std::move(meetingId), std::move(known), this)) {
    setObjectName(QStringLiteral("waiting_room_sheet"));
    body_ = room_sheet_layout::scrollingColumn(this);
    connect(state_, &WaitingRoomState::changed, this, &WaitingRoomSheet::rebuild);
    // The state starts listening in its own constructor, before changed() is connected, so this
    // first build picks up whatever it holds by now.
    rebuild();
}

void WaitingRoomSheet::rebuild() {
    room_sheet_layout::clear(body_);
    QWidget* content = body_->parentWidget();
    // The header is rebuilt with the rows because its heading carries the number of requests.
    body_->addWidget(
        room_sheet_layout::header(ui::Glyph::PersonAdd, state_->heading(), nullptr, content));
    auto* hint =
        new ui::PlainLabel(QStringLiteral("Approve to let them into the meeting."), content);
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setContentsMargins(16, 0, 16, 8);
    body_->addWidget(hint);
    const QList<PersonLine> lines = state_->lines();
    if (lines.isEmpty()) {
        auto* none = new ui::PlainLabel(QStringLiteral("No one is waiting."), content);
        none->setObjectName(QStringLiteral("nobody_waiting"));
        none->setContentsMargins(16, 8, 16, 8);
        body_->addWidget(none);
    }
    for (const PersonLine& line : lines) {
        auto* row = new PersonRow(line, content);
        auto* decline = new ui::Button(QStringLiteral("Decline"), ui::Button::Kind::Text, row);
        auto* admit = new ui::Button(QStringLiteral("Admit ▾"), ui::Button::Kind::Filled, row);
        admit->setToolTip(QStringLiteral("Admit"));
        // Copied per row, since the handlers run long after the loop variable is gone.
        const QString uid = line.id;
        connect(decline, &QAbstractButton::clicked, state_, [this, uid] { state_->decline(uid); });
        connect(admit, &QAbstractButton::clicked, state_, [this, admit, uid] {
            // The menu actions keep the state and the uid by value and refer to nothing in the
            // row, which a new list can replace at any moment.
            WaitingRoomState* state = state_;
            ui::popupMenu(
                admit,
                {{QStringLiteral("Admit as attendee"), [state, uid] { state->admit(uid, false); }},
                 {QStringLiteral("Admit as speaker / guest"),
                  [state, uid] { state->admit(uid, true); }}},
                state_);
        });
        row->addTrailing(decline);
        row->addTrailing(admit);
        body_->addWidget(row);
    }
    body_->addStretch(1);
}

// The arguments are taken by value, so they live in the coroutine itself and do not depend on the
// caller's variables.
QCoro::Task<> WaitingRoomSheet::open(QWidget* context, QString meetingId,
                                     QList<JoinRequest> known) {
    ui::SheetOptions options;
    options.draggable = ui::SheetExtent{0.55, 0.3, 0.92};
    co_await ui::BottomSheet::show(
        context, new WaitingRoomSheet(std::move(meetingId), std::move(known)), options);
}
