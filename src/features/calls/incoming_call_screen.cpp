#include "features/calls/incoming_call_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/navigation/route_paths.h"
#include "features/calls/incoming_call_state.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

constexpr int kButtonDiameter = 68;
const QColor kDecline(0xE5, 0x39, 0x35);
const QColor kAccept(0x2E, 0xB8, 0x5C);
constexpr base::Millis kDismissSnack{2000};

QLabel* whiteLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setFont(ui::Style::font(pixelSize, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// A round action with its label under it.
QWidget* labelledButton(ui::IconButton* button, const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addWidget(whiteLabel(text, 14, QFont::Normal, box));
    return box;
}

}  // namespace

IncomingCallScreen::IncomingCallScreen(FsCall call, QWidget* parent)
    : QWidget(parent), state_(new IncomingCallState(std::move(call), this)) {
    setObjectName(QStringLiteral("incoming_call_screen"));
    const int side = 2 * kAvatarRadius;

    avatar_ = new QStackedWidget(this);
    avatar_->setFixedSize(side, side);
    initial_ = whiteLabel(QString(), 48, QFont::DemiBold, avatar_);
    initial_->setStyleSheet(
        QStringLiteral("color: white; background: rgba(255,255,255,40); border-radius: %1px;")
            .arg(kAvatarRadius));
    groupBadge_ = new ui::PlainLabel(avatar_);
    groupBadge_->setAlignment(Qt::AlignCenter);
    groupBadge_->setPixmap(ui::Glyphs::icon(ui::Glyph::Groups, Qt::white, 64).pixmap(64, 64));
    groupBadge_->setStyleSheet(
        QStringLiteral("background: rgba(255,255,255,40); border-radius: %1px;")
            .arg(kAvatarRadius));
    photo_ = new ui::NetworkImageView(avatar_);
    photo_->setCircular(true);
    avatar_->addWidget(initial_);
    avatar_->addWidget(groupBadge_);
    avatar_->addWidget(photo_);

    title_ = whiteLabel(QString(), 28, QFont::Bold, this);
    title_->setObjectName(QStringLiteral("incoming_title"));
    subtitle_ = whiteLabel(QString(), 16, QFont::Normal, this);
    subtitle_->setObjectName(QStringLiteral("incoming_subtitle"));
    subtitle_->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,200); background: transparent;"));

    decline_ = new ui::IconButton(ui::Glyph::Phone, kButtonDiameter, this);
    decline_->setObjectName(QStringLiteral("decline_button"));
    decline_->setFill(kDecline);
    decline_->setColor(Qt::white);
    decline_->setToolTip(QStringLiteral("Decline"));
    accept_ = new ui::IconButton(state_->isVideo() ? ui::Glyph::Videocam : ui::Glyph::Phone,
                                 kButtonDiameter, this);
    accept_->setObjectName(QStringLiteral("accept_button"));
    accept_->setFill(kAccept);
    accept_->setColor(Qt::white);
    accept_->setToolTip(QStringLiteral("Accept"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(48, 0, 48, 0);
    buttons->addWidget(labelledButton(decline_, QStringLiteral("Decline"), this));
    buttons->addStretch(1);
    buttons->addWidget(labelledButton(accept_, QStringLiteral("Accept"), this));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 72, 24, 56);
    column->setSpacing(12);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(accept_, &QAbstractButton::clicked, state_, &IncomingCallState::accept);
    connect(decline_, &QAbstractButton::clicked, state_, &IncomingCallState::decline);
    connect(state_, &IncomingCallState::changed, this, &IncomingCallScreen::sync);
    connect(state_, &IncomingCallState::dismissed, this, &IncomingCallScreen::close);
    connect(state_, &IncomingCallState::declined, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->removePage(this);
    });
    connect(state_, &IncomingCallState::accepted, this, [this](const StartCallRouteArgs& args) {
        ui::Navigator::require(this).go(route_paths::kStartCall, args.toExtra());
    });
    sync();
    state_->start();
}

void IncomingCallScreen::sync() {
    ui::setPlainText(title_, state_->title());
    ui::setPlainText(subtitle_, state_->subtitle());
    initial_->setText(state_->initial());
    if (state_->isGroup()) {
        avatar_->setCurrentWidget(groupBadge_);
    } else if (const std::optional<QString> url = state_->avatarUrl()) {
        photo_->setUrl(QUrl(*url));
        avatar_->setCurrentWidget(photo_);
    } else {
        avatar_->setCurrentWidget(initial_);
    }
}

void IncomingCallScreen::close(const QString& text) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    nav->snackBars().showMessage(text, kDismissSnack);
    if (nav->depth() > 1) {
        nav->removePage(this);
    } else {
        nav->go(route_paths::kHome);
    }
}

void IncomingCallScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x0B, 0x4F, 0x4A));
    gradient.setColorAt(1, Qt::black);
    p.fillRect(rect(), gradient);
}
