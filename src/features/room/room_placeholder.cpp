/*
 * Fills the room while there is no one to show: a round avatar with a name and two lines of text
 * below, on a dark gradient. The avatar stacks a photo, a group glyph and an initial on top of
 * each other, and the model decides which single one is visible. The constructor builds all the
 * parts and applies an empty model, after which setModel only changes texts and visibility.
 */
#include "features/room/room_placeholder.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/room/room_colors.h"
#include "theme/app_theme.h"
#include "ui/glyph_view.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kRadius = 60;

}  // namespace

// Members are initialised in the order the class declares them, so avatar_ has to be declared
// before the photo, the glyph and the initial, which take it as their parent.
RoomPlaceholder::RoomPlaceholder(QWidget* parent)
    : QWidget(parent),
      avatar_(new QWidget(this)),
      photo_(new ui::NetworkImageView(avatar_)),
      groups_(new ui::GlyphView(ui::Glyph::Groups, 64, Qt::white, avatar_)),
      initial_(new ui::PlainLabel(avatar_)),
      name_(new ui::PlainLabel(this)),
      status_(new ui::PlainLabel(this)),
      groupLine_(new ui::PlainLabel(this)) {
    avatar_->setFixedSize(2 * kRadius, 2 * kRadius);
    avatar_->setAttribute(Qt::WA_StyledBackground);
    avatar_->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                               .arg(AppTheme::brand().name())
                               .arg(kRadius));
    auto* stack = new QStackedLayout(avatar_);
    // In this mode the stack does not hide the other pages when one is current, so setModel can
    // switch each layer by its own visibility.
    stack->setStackingMode(QStackedLayout::StackAll);
    photo_->setCircular(true);
    stack->addWidget(photo_);
    // A page of the stack fills the whole 120-pixel avatar; the box takes that size and keeps the
    // 64-pixel glyph centred within it.
    auto* groupsBox = new QWidget(avatar_);
    auto* groupsCentre = new QVBoxLayout(groupsBox);
    groupsCentre->addWidget(groups_, 0, Qt::AlignCenter);
    groups_->setParent(groupsBox);
    stack->addWidget(groupsBox);
    initial_->setAlignment(Qt::AlignCenter);
    initial_->setFont(ui::Style::font(48, QFont::Bold));
    initial_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    stack->addWidget(initial_);

    name_->setFont(ui::Style::font(22, QFont::Bold));
    name_->setTextFormat(Qt::PlainText);
    for (QLabel* l : {name_, status_, groupLine_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    // Replaces the plain white set in the loop above, so these two lines have to come after it.
    status_->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,200); background: transparent;"));
    groupLine_->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));

    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(name_);
    column->addWidget(status_);
    column->addWidget(groupLine_);
    column->addStretch();
    setModel({});
}

void RoomPlaceholder::setModel(const Model& m) {
    model_ = m;
    // Exactly one layer is shown. A group gets the glyph even if it has an avatar URL; otherwise a
    // URL gives the photo, and without one the initial appears.
    const bool photo = !m.groups && !m.avatarUrl.isEmpty();
    photo_->setVisible(photo);
    if (photo) photo_->setUrl(QUrl(m.avatarUrl));
    // The box is switched rather than the glyph, as it is the box that forms the layer.
    groups_->parentWidget()->setVisible(!photo && m.groups);
    initial_->setVisible(!photo && !m.groups);
    initial_->setText(m.initial);
    ui::setPlainText(name_, m.name);
    status_->setText(m.status);
    ui::setPlainText(groupLine_, m.groupLine);
    // A hidden label takes no room in the column, so an empty line leaves the rest centred without
    // a gap.
    groupLine_->setVisible(!m.groupLine.isEmpty());
}

void RoomPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Runs from corner to corner of the current size, so it is rebuilt on each paint and follows a
    // resize.
    QLinearGradient ground(rect().topLeft(), rect().bottomRight());
    ground.setColorAt(0, room_colors::kDarkGreen);
    ground.setColorAt(1, Qt::black);
    p.fillRect(rect(), ground);
}
