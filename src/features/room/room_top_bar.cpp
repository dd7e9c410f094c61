/*
 * Lays out the controls above a call and shows or hides them from one model. The constructor
 * builds every widget once, wires clicks to the bar's own signals and then applies an empty model.
 * After that setModel is the one place that changes texts and visibility, so the bar holds no call
 * logic and the owner decides what a click does.
 */
#include "features/room/room_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

const QColor kAmber(0xFF, 0xB3, 0x00);

ui::IconButton* roundButton(ui::Glyph glyph, const QString& tip, QWidget* parent) {
    auto* b = new ui::IconButton(glyph, tip, parent);
    b->setColor(Qt::white);
    b->setFill(QColor(0, 0, 0, 90));
    b->setDiameter(40);
    return b;
}

}  // namespace

RoomTopBar::RoomTopBar(QWidget* parent)
    : QWidget(parent),
      rec_(new ui::PlainLabel(QStringLiteral("● REC"), this)),
      title_(new ui::PlainLabel(this)),
      subtitle_(new ui::PlainLabel(this)),
      flip_(roundButton(ui::Glyph::RefreshArrow, QStringLiteral("Flip camera"), this)),
      waiting_(new ui::Button(QString(), ui::Button::Kind::Filled, this)),
      shield_(roundButton(ui::Glyph::Shield, QStringLiteral("Host controls"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    // Kept in no member, because no model value changes this button.
    auto* collapse = roundButton(ui::Glyph::ChevronDown, QStringLiteral("Collapse"), this);
    connect(collapse, &QAbstractButton::clicked, this, &RoomTopBar::collapseClicked);
    row->addWidget(collapse);

    rec_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #E53935; border-radius: 10px; "
                       "padding: 3px 10px; font-weight: bold; }"));
    row->addWidget(rec_);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    title_->setFont(ui::Style::font(16, QFont::Bold));
    title_->setStyleSheet(QStringLiteral("color: white;"));
    title_->setAlignment(Qt::AlignCenter);
    // A title holding markup is shown as typed and not rendered as rich text.
    title_->setTextFormat(Qt::PlainText);
    subtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,190);"));
    subtitle_->setAlignment(Qt::AlignCenter);
    middle->addWidget(title_);
    middle->addWidget(subtitle_);
    // The stretch gives the titles the spare width, so they are centred between the buttons on
    // either side and not on the window.
    row->addLayout(middle, 1);

    connect(flip_, &QAbstractButton::clicked, this, &RoomTopBar::flipClicked);
    row->addWidget(flip_);

    waiting_->setAccent(kAmber);
    waiting_->setIcon(ui::Glyphs::icon(ui::Glyph::PersonAdd, Qt::white, 18));
    connect(waiting_, &QAbstractButton::clicked, this, &RoomTopBar::waitingRoomClicked);
    row->addWidget(waiting_);

    connect(shield_, &QAbstractButton::clicked, this, &RoomTopBar::hostControlsClicked);
    row->addWidget(shield_);
    setModel({});
    model_.title = QStringLiteral("?");  // the first setModel applies everything
    setModel({});
}

void RoomTopBar::setModel(const Model& m) {
    // An equal model changes nothing on screen, which is why the constructor has to make model_
    // differ before its last call.
    if (m == model_) return;
    model_ = m;
    rec_->setVisible(m.recording);
    ui::setPlainText(title_, m.title);
    title_->setVisible(!m.title.isEmpty());
    ui::setPlainText(subtitle_, m.subtitle);
    // A subtitle without a title stays hidden, even when the model carries one.
    subtitle_->setVisible(!m.title.isEmpty() && !m.subtitle.isEmpty());
    flip_->setVisible(m.showFlip);
    // Both conditions count: a host with 0 requests sees no pill, and neither does a guest with 2
    // waiting.
    const bool waiting = m.canHost && m.waiting > 0;
    waiting_->setVisible(waiting);
    waiting_->setText(QString::number(m.waiting) + QStringLiteral(" waiting"));
    shield_->setVisible(m.canHost);
}
