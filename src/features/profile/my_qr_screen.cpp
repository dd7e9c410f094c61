/*
 * Shows the member's own card as two stacked layers, a spinner and a scrolled column with the
 * code, the names and two buttons. The constructor builds the widgets once and connects the
 * buttons to MyQrState and its signals back to the page. From then on sync() only picks the layer
 * and fills in texts whenever the record changes.
 */
#include "features/profile/my_qr_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/profile/my_qr_state.h"
#include "features/profile/qr_card_view.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

QLabel* centred(const QString& text, int pixels, QFont::Weight weight, QWidget* parent) {
    auto* l = new ui::PlainLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

}  // namespace

MyQrScreen::MyQrScreen(QWidget* parent)
    : QWidget(parent),
      state_(new MyQrState(this)),
      stack_(new QStackedLayout),
      card_(new QrCardView),
      name_(nullptr),
      handle_(nullptr),
      institution_(nullptr) {
    setObjectName(QStringLiteral("MyQrScreen"));
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new BusyIndicator(36, waiting), 0, Qt::AlignCenter);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(
        centred(QStringLiteral("Scan to add me on Zelqo"), 20, QFont::DemiBold, body));
    auto* hint =
        centred(QStringLiteral("Works with any camera or Contacts app."), 13, QFont::Normal, body);
    // The hint takes the theme's own text colour at alpha 140 of 255, about 55 percent, so it is
    // muted on light and dark pages alike.
    QPalette hintPalette = hint->palette();
    QColor grey = hintPalette.color(QPalette::WindowText);
    grey.setAlpha(140);
    hintPalette.setColor(QPalette::WindowText, grey);
    hint->setPalette(hintPalette);
    column->addWidget(hint);
    column->addSpacing(12);
    // The card is created in the initializer list, before body exists, so it gets its parent here.
    card_->setParent(body);
    column->addWidget(card_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    name_ = centred(QString(), 22, QFont::Bold, body);
    handle_ = centred(QString(), 15, QFont::Normal, body);
    // The theme's own primary: the brand green is too dark to read on the dark page.
    handle_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::current().colors.primary.name()));
    institution_ = centred(QString(), 12, QFont::Normal, body);
    column->addWidget(name_);
    column->addWidget(handle_);
    column->addWidget(institution_);
    column->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    auto* share = new ui::Button(QStringLiteral("Share contact"), ui::Button::Kind::Outlined, body);
    auto* copy = new ui::Button(QStringLiteral("Copy @handle"), ui::Button::Kind::Outlined, body);
    buttons->addWidget(share, 1);
    buttons->addWidget(copy, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the viewport, so that wrapped labels reflow and only
    // excess height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);

    // The order sets the indices that sync() uses: 0 is the spinner, 1 the card.
    stack_->addWidget(waiting);
    stack_->addWidget(scroll);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new ui::AppBar(QStringLiteral("My QR code"), this));
    // The two layers were made without a parent; adding the stack to the page's layout makes them
    // children of this page.
    page->addLayout(stack_, 1);

    connect(share, &QAbstractButton::clicked, state_, &MyQrState::share);
    connect(copy, &QAbstractButton::clicked, state_, &MyQrState::copyHandle);
    connect(state_, &MyQrState::changed, this, &MyQrScreen::sync);
    connect(state_, &MyQrState::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // The signals are connected first, so a record that arrives during start() is not missed. The
    // sync() after it sets the layer even when no event has come yet.
    state_->start();
    sync();
}

void MyQrScreen::sync() {
    const std::optional<FsUser>& me = state_->me();
    stack_->setCurrentIndex(me ? 1 : 0);
    // Without a record the labels and the code keep their old content, hidden behind the spinner.
    // Everything below relies on me being set.
    if (!me) return;
    card_->setText(state_->vcard());
    const QString name = me->displayName.trimmed();
    // A blank name shows as a dash here, while the card inside the code falls back to "@" and the
    // username.
    name_->setText(name.isEmpty() ? QStringLiteral("—") : name);
    handle_->setText(QStringLiteral("@") + me->username);
    const QString institution = me->institution.value_or(QString()).trimmed();
    institution_->setText(institution);
    // A hidden label takes no room in the column, so a member without an institution leaves no
    // gap.
    institution_->setVisible(!institution.isEmpty());
}
