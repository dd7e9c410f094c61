/*
 * Draws the band above the member list from one GroupHeaderData value. setData() stores that value
 * and rewrites the child widgets from it; resizeEvent() feeds the stored value back in, because
 * the shortened name depends on the width. The view changes nothing about the group itself: clicks
 * on the pencil and the camera badge only emit renameRequested and photoRequested for the owner to
 * act on.
 */
#include "features/group/group_header_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

// Side of the round photo; the places of the scrim, spinner and badge are worked out from it.
constexpr int kAvatar = 60;

// The default picture: a brand circle with a white groups icon.
class DefaultGroupPicture final : public QWidget {
public:
    explicit DefaultGroupPicture(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::current().brand);
        p.drawEllipse(rect());
        // A quarter is cut from each side: in a 60-pixel circle the icon fills the middle square
        // from 15 to 45.
        const QRectF icon = QRectF(rect()).adjusted(width() * 0.25, height() * 0.25,
                                                    -width() * 0.25, -height() * 0.25);
        ui::Glyphs::paint(p, ui::Glyph::Groups, icon, Qt::white);
    }
};

// A black disc at 40 percent opacity (102 of 255) that dims the photo during an upload. The
// spinner is its child, so showing or hiding the scrim does the same to both.
class Scrim final : public QWidget {
public:
    explicit Scrim(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 102));
        p.drawEllipse(rect());
    }
};

// The small camera disc at the photo's corner.
class CameraBadge final : public QAbstractButton {
public:
    explicit CameraBadge(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Change group photo"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Style::surface(palette()), 2));
        p.setBrush(ui::Style::current().brand);
        // The 2-pixel outline is centred on the ellipse's edge, so the 1-pixel inset keeps the
        // whole stroke inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        ui::Glyphs::paint(p, ui::Glyph::Camera, QRectF(rect()).adjusted(5, 5, -5, -5), Qt::white);
    }
};

QLabel* text(int size, QFont::Weight weight, QWidget* parent) {
    auto* label = new ui::PlainLabel(parent);
    label->setFont(ui::Style::font(size, weight));
    return label;
}

}  // namespace

GroupHeaderView::GroupHeaderView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    // The box has no layout: photo, scrim and badge are placed by hand so that they overlap.
    // Siblings created later lie on top, so the order of creation here matters.
    avatarBox_ = new QWidget(this);
    avatarBox_->setFixedSize(kAvatar, kAvatar);
    avatar_ = new ui::NetworkImageView(avatarBox_);
    avatar_->setCircular(true);
    avatar_->setGeometry(0, 0, kAvatar, kAvatar);
    avatar_->setPlaceholder(new DefaultGroupPicture(avatar_));
    avatar_->setErrorWidget(new DefaultGroupPicture(avatar_));
    scrim_ = new Scrim(avatarBox_);
    scrim_->setGeometry(0, 0, kAvatar, kAvatar);
    spinner_ = new BusyIndicator(20, scrim_);
    spinner_->move((kAvatar - 20) / 2, (kAvatar - 20) / 2);
    photo_ = new CameraBadge(avatarBox_);
    // With a 60-pixel photo the badge starts at 36, 36 and ends flush with the lower right corner.
    photo_->setGeometry(kAvatar - 24, kAvatar - 24, 24, 24);
    row->addWidget(avatarBox_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    name_ = text(16, QFont::Bold, this);
    nameRow->addWidget(name_, 1);
    auto* rename = new ui::IconButton(ui::Glyph::Pencil, QStringLiteral("Rename group"), this);
    rename->setDiameter(32);
    rename_ = rename;
    nameRow->addWidget(rename);
    column->addLayout(nameRow);
    count_ = text(13, QFont::Normal, this);
    column->addWidget(count_);
    hint_ = text(12, QFont::Normal, this);
    hint_->setWordWrap(true);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint_);
    row->addLayout(column, 1);

    connect(rename_, &QAbstractButton::clicked, this, &GroupHeaderView::renameRequested);
    connect(photo_, &QAbstractButton::clicked, this, &GroupHeaderView::photoRequested);
    // Empty data gives a defined start: the name "Group", "0 members", and no scrim, pencil or
    // badge.
    setData({});
}

// The argument may be data_ itself, as it is when resizeEvent() calls, so assigning it to itself
// must stay harmless.
void GroupHeaderView::setData(const GroupHeaderData& data) {
    data_ = data;
    avatar_->setUrl(data.avatarUrl ? QUrl(*data.avatarUrl) : QUrl());
    scrim_->setVisible(data.uploading);
    // Hidden while an upload runs, so the badge can't request a second photo meanwhile.
    photo_->setVisible(data.admin && !data.uploading);
    const QString name = data.name.isEmpty() ? QStringLiteral("Group") : data.name;
    // The name is cut to the label's present width but never to less than 80 pixels, which covers
    // a label not yet laid out. The tooltip keeps the full name.
    name_->setText(name_->fontMetrics().elidedText(ui::shownText(name), Qt::ElideRight,
                                                   qMax(80, name_->width())));
    name_->setToolTip(ui::plainToolTip(name));
    rename_->setVisible(data.admin);
    count_->setText(QString::number(data.memberCount) + QStringLiteral(" members"));
    hint_->setText(data.hint);
}

void GroupHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setData(data_);
}

void GroupHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor tint = ui::Style::current().brand;
    // The brand colour is laid thinly over the background, a little stronger on a dark palette (18
    // percent against 8).
    tint.setAlphaF(ui::Style::isDark(palette()) ? 0.18 : 0.08);
    p.fillRect(rect(), tint);
}
