/*
 * Turns a model of the room's state into one row of buttons. All the buttons are created once and
 * live as long as the bar; a change of bar kind only lays out a different subset of them. Each new
 * model then refreshes every button, shown or not, so a later change of bar finds them up to date.
 * Clicks leave as a single signal carrying the control.
 */
#include "features/room/room_control_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "features/room/room_call_button.h"
#include "ui/plain_text.h"

namespace {

using Control = RoomControlBar::Control;
using room_layout::Bar;
using ui::Glyph;

// The lists give the order on screen, left to right. The last kind breaks out of the switch to the
// final return, so the function returns a list on every path.
QList<Control> controlsOf(Bar bar) {
    switch (bar) {
        case Bar::ViewOnly:
            return {Control::Hand, Control::React, Control::Chat, Control::More, Control::End};
        case Bar::OneToOne:
            return {Control::Mute, Control::Video, Control::Speaker, Control::Add, Control::End};
        case Bar::GroupOrMeeting:
            break;
    }
    return {Control::Mute, Control::Video, Control::React,
            Control::Chat, Control::More,  Control::End};
}

}  // namespace

RoomControlBar::RoomControlBar(QWidget* parent)
    : QWidget(parent), viewOnly_(new ui::PlainLabel(this)), row_(new QHBoxLayout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 12);
    column->setSpacing(8);
    viewOnly_->setText(QStringLiteral("View only · raise your hand to speak"));
    viewOnly_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(255,255,255,40); "
                       "border-radius: 12px; padding: 4px 12px; }"));
    column->addWidget(viewOnly_, 0, Qt::AlignHCenter);
    column->addLayout(row_);
    row_->setSpacing(0);
    for (const Control c :
         {Control::Mute, Control::Video, Control::Speaker, Control::Add, Control::Hand,
          Control::React, Control::Chat, Control::More, Control::End}) {
        auto* b = new RoomCallButton(this);
        b->hide();
        connect(b, &QAbstractButton::clicked, this, [this, c] { emit pressed(c); });
        buttons_.insert(int(c), b);
    }
    // Lays out the default bar at once, so that the widget is complete before the first real model
    // arrives.
    setModel({});
}

// The hash holds hidden buttons too, so the current order decides whether a control counts as
// present.
RoomCallButton* RoomControlBar::button(Control control) const {
    return order_.contains(control) ? buttons_.value(int(control)) : nullptr;
}

void RoomControlBar::arrange(const QList<Control>& order) {
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    for (RoomCallButton* b : std::as_const(buttons_)) b->hide();
    // One stretch before the first button and one after each spreads them evenly: five buttons get
    // six equal gaps.
    row_->addStretch();
    for (const Control c : order) {
        RoomCallButton* b = buttons_.value(int(c));
        row_->addWidget(b);
        row_->addStretch();
        b->show();
    }
    order_ = order;
}

void RoomControlBar::setModel(const Model& m) {
    // The constructor's default model equals the initial model_, so without first_ that call would
    // return here and leave the row empty.
    if (m == model_ && !first_) return;
    // Compared before model_ is overwritten below, which would make both sides equal.
    const bool rearrange = first_ || m.bar != model_.bar;
    first_ = false;
    model_ = m;
    if (rearrange) arrange(controlsOf(m.bar));
    viewOnly_->setVisible(m.bar == Bar::ViewOnly);

    // Clears the slash on every call, so a button that needs one has to get it after this helper
    // has run, as the video button does.
    const auto set = [this](Control c, Glyph g, const QString& label, bool active = false) {
        buttons_.value(int(c))->set(g, label, active);
        buttons_.value(int(c))->setSlashed(false);
    };
    set(Control::Mute, m.muted ? Glyph::MicOff : Glyph::Mic,
        m.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    set(Control::Video, Glyph::Videocam,
        m.cameraOn ? QStringLiteral("Stop") : QStringLiteral("Video"));
    buttons_.value(int(Control::Video))->setSlashed(!m.cameraOn);
    set(Control::Speaker, m.speakerOn ? Glyph::AudioTrack : Glyph::Smartphone,
        m.speakerOn ? QStringLiteral("Speaker") : QStringLiteral("Earpiece"));
    set(Control::Add, Glyph::PersonAdd, QStringLiteral("Add"));
    set(Control::Hand, Glyph::Hand, m.handRaised ? QStringLiteral("Lower") : QStringLiteral("Hand"),
        m.handRaised);
    set(Control::React, Glyph::Emoji, QStringLiteral("React"));
    set(Control::Chat, Glyph::ChatBubble, QStringLiteral("Chat"));
    buttons_.value(int(Control::Chat))->setBadge(m.unreadChat);
    set(Control::More, Glyph::More, QStringLiteral("More"));
    // A group call is left; a one-to-one call and a meeting are ended.
    const bool leave = m.bar == Bar::ViewOnly || (m.bar == Bar::GroupOrMeeting && !m.isMeeting);
    // Set directly, since the helper has no parameter for the end look.
    buttons_.value(int(Control::End))
        ->set(leave ? Glyph::Exit : Glyph::Phone,
              leave ? QStringLiteral("Leave") : QStringLiteral("End"), false,
              RoomCallButton::Look::End);
}
