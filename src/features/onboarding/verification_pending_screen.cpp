/*
 * Shows a waiting member what is on file and leaves for the home route once the state reports
 * verified. The constructor builds the fixed text and leaves the greeting and the fact rows to
 * sync(), which runs at its end and again on each changed signal. The state is started by the
 * first show event, when its signals are already connected. A route can also come from the state
 * through goRoute, and signing out first asks in a dialog.
 */
#include "features/onboarding/verification_pending_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "backend/deployment.h"
#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/auth/auth_widgets.h"
#include "features/onboarding/verification_pending_state.h"
#include "ui/dialog.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kPendingColumnWidth = 560;
// Every fact label gets this fixed width, so that the values line up in one column.
constexpr int kLabelColumn = 100;

// A rounded panel in one colour.
class Panel final : public QWidget {
public:
    enum class Look { Tint, Outline };
    Panel(Look look, QWidget* parent) : QWidget(parent), look_(look) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the 1 px outline inside the widget instead of half
        // outside it.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (look_ == Look::Tint) {
            p.setPen(Qt::NoPen);
            p.setBrush(auth_ui::brandTint(palette()));
        } else {
            p.setPen(QPen(ui::Style::divider(palette()), 1));
            p.setBrush(ui::Style::subtleFill(palette()));
        }
        p.drawRoundedRect(box, 14, 14);
    }

private:
    Look look_;
};

// parent must not be null, since its palette gives the icon's colour. It owns the block, but the
// caller still has to add the block to a layout.
QWidget* infoBlock(ui::Glyph icon, const QString& title, const QString& text, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ui::GlyphView(icon, 22, ui::Style::secondaryText(parent->palette()), block),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(auth_ui::label(title, 14, QFont::Bold, false, block));
    column->addWidget(auth_ui::label(text, 13, QFont::Normal, true, block));
    row->addLayout(column, 1);
    return block;
}

// A coroutine that takes the QPointer by value: the copy lives in its frame and turns null if the
// screen is deleted while the dialog is open.
QCoro::Task<> askToSignOut(QPointer<VerificationPendingScreen> screen) {
    const bool yes = co_await ui::Dialog::confirm(
        screen, QStringLiteral("Sign out?"),
        QStringLiteral("Your sign-up is saved. You can sign back in with the same phone number and "
                       "your verification status will be unchanged."),
        QStringLiteral("Sign out"), ui::DialogButton::Kind::Destructive);
    // A "yes" is not enough on its own: if the screen has gone, so has the state that would sign
    // out.
    if (yes && screen) screen->state().signOut();
}

}  // namespace

VerificationPendingScreen::VerificationPendingScreen(QWidget* parent)
    : QWidget(parent), state_(new VerificationPendingState(this)) {
    setObjectName(QStringLiteral("VerificationPendingScreen"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the height of the viewport, so that the stretch above the buttons
    // has room to push them down. In a lower window the content scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 36, 24, 28);
    auto* column = new QWidget(content);
    column->setMaximumWidth(kPendingColumnWidth);
    outer->addWidget(column);
    // The content already has its layout here; QScrollArea wants it in place before setWidget().
    scroll->setWidget(content);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppLogo(72, true, column), 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    auto* banner = new Panel(Panel::Look::Tint, column);
    banner->setObjectName(QStringLiteral("verification_banner"));
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(18, 16, 18, 16);
    bannerRow->setSpacing(14);
    bannerRow->addWidget(
        new ui::GlyphView(ui::Glyph::Hourglass, 30, ui::Style::current().brand, banner), 0,
        Qt::AlignVCenter);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(4);
    auto* bannerTitle =
        auth_ui::label(QStringLiteral("Awaiting verification"), 17, QFont::Bold, false, banner);
    // A changed copy of the label's own palette: the text turns to the brand colour and the other
    // roles stay as they were.
    QPalette accent = bannerTitle->palette();
    accent.setColor(QPalette::WindowText, ui::Style::current().brand);
    bannerTitle->setPalette(accent);
    bannerText->addWidget(bannerTitle);
    bannerText->addWidget(
        auth_ui::label(QStringLiteral("The admin team is verifying your medical credentials."), 13,
                       QFont::Normal, true, banner));
    bannerRow->addLayout(bannerText, 1);
    layout->addWidget(banner);
    layout->addSpacing(24);

    greeting_ = auth_ui::label(QString(), 20, QFont::Bold, false, column);
    greeting_->setObjectName(QStringLiteral("verification_greeting"));
    layout->addWidget(greeting_);
    layout->addSpacing(8);
    // In lower case because the name stands in the middle of a sentence.
    const QString specialists = backend::Deployment::instance().specialistsName().toLower();
    layout->addWidget(auth_ui::label(
        QStringLiteral("Thanks for signing up. Zelqo is a private community for verified ") +
            specialists +
            QStringLiteral(". Our admin team manually checks every new sign-up against medical "
                           "council registries before activating the account."),
        14, QFont::Normal, true, column));
    layout->addSpacing(20);

    facts_ = new Panel(Panel::Look::Outline, column);
    facts_->setObjectName(QStringLiteral("verification_facts"));
    factRows_ = new QVBoxLayout(facts_);
    factRows_->setContentsMargins(18, 16, 18, 16);
    factRows_->setSpacing(8);
    // The heading must stay item 0 of factRows_. sync() clears everything from index 1 on and
    // factLines() reads from there, so a second fixed item would be gone after the first sync().
    factRows_->addWidget(
        auth_ui::label(QStringLiteral("What we have on file"), 13, QFont::Bold, true, facts_));
    layout->addWidget(facts_);
    layout->addSpacing(24);

    layout->addWidget(infoBlock(ui::Glyph::Clock, QStringLiteral("Usually within 24-48 hours"),
                                QStringLiteral("Working days only. Keep Zelqo open: you're let in "
                                               "the moment your account is activated."),
                                column));
    layout->addSpacing(16);
    layout->addWidget(infoBlock(ui::Glyph::RefreshArrow,
                                QStringLiteral("This screen auto-refreshes"),
                                QStringLiteral("When the admin approves you, this page bumps you "
                                               "straight into the app — no need to restart."),
                                column));
    layout->addStretch(1);
    layout->addSpacing(28);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    support_ = new SignInButton(QStringLiteral("Contact support"), SignInButton::Kind::Outlined, 46,
                                column);
    support_->setObjectName(QStringLiteral("verification_support"));
    support_->setLeadingIcon(ui::Glyph::Mail);
    signOut_ =
        new SignInButton(QStringLiteral("Sign out"), SignInButton::Kind::Outlined, 46, column);
    signOut_->setObjectName(QStringLiteral("verification_sign_out"));
    signOut_->setLeadingIcon(ui::Glyph::SignOut);
    buttons->addWidget(support_, 1);
    buttons->addWidget(signOut_, 1);
    layout->addLayout(buttons);

    connect(support_, &QAbstractButton::clicked, state_, &VerificationPendingState::emailSupport);
    connect(signOut_, &QAbstractButton::clicked, this, &VerificationPendingScreen::confirmSignOut);
    connect(state_, &VerificationPendingState::changed, this, &VerificationPendingScreen::sync);
    // With this as its context, the timer's call is dropped if the screen is deleted before it
    // fires.
    connect(state_, &VerificationPendingState::verified, this, [this] {
        // After the frame that shows the new record.
        QTimer::singleShot(0, this, &VerificationPendingScreen::leaveForHome);
    });
    connect(state_, &VerificationPendingState::goRoute, this, [this](const QString& path) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(path);
    });
    connect(state_, &VerificationPendingState::snackBar, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    sync();
}

// A page gets a show event each time it is hidden and shown again; started_ keeps start() to a
// single call.
void VerificationPendingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    state_->start();
}

QString VerificationPendingScreen::greetingText() const {
    return greeting_->text();
}

// Goes through the layout and not the children of facts_, where rows taken out by sync() linger
// until deleteLater() is carried out. Index 0, the heading, is skipped.
QList<QPair<QString, QString>> VerificationPendingScreen::factLines() const {
    QList<QPair<QString, QString>> lines;
    for (int i = 1; i < factRows_->count(); ++i) {
        QWidget* row = factRows_->itemAt(i)->widget();
        if (!row) continue;
        // sync() gives a row two direct labels and creates the name before the value, so they are
        // found in that order.
        const QList<QLabel*> labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (labels.size() == 2) lines.append({labels.at(0)->text(), labels.at(1)->text()});
    }
    return lines;
}

void VerificationPendingScreen::sync() {
    greeting_->setText(state_->greeting());
    const std::optional<FsUser>& user = state_->user();
    // Without a record the whole panel is hidden, so the heading never stands there alone.
    facts_->setVisible(user.has_value());
    // Item 1 is taken repeatedly because the later ones move up: with the heading and three rows
    // the count goes 4, 3, 2, 1 and the loop ends.
    while (factRows_->count() > 1) {
        QLayoutItem* item = factRows_->takeAt(1);
        // takeAt() only takes the row out of the layout. The widget is still a child of facts_ and
        // would stay on screen, and the item now belongs to this code, so both have to be deleted.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (user) {
        QList<QPair<QString, QString>> lines{{QStringLiteral("Name"), user->displayName},
                                             {QStringLiteral("Phone"), user->phoneE164}};
        // Absent and empty are treated alike: no row. Name and phone are listed in any case, so a
        // user with an institution but no registration gets three rows.
        if (user->institution && !user->institution->isEmpty())
            lines.append({QStringLiteral("Institution"), *user->institution});
        if (user->mciRegistration && !user->mciRegistration->isEmpty())
            lines.append({QStringLiteral("MCI reg"), *user->mciRegistration});
        for (const auto& [label, value] : lines) {
            auto* row = new QWidget(facts_);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            auto* name = auth_ui::label(label, 13, QFont::Normal, true, row);
            name->setFixedWidth(kLabelColumn);
            name->setWordWrap(false);
            rowLayout->addWidget(name, 0, Qt::AlignTop);
            rowLayout->addWidget(auth_ui::label(value, 13, QFont::DemiBold, false, row), 1);
            factRows_->addWidget(row);
        }
    }
    // Off while a sign-out runs, so that it cannot be asked for twice; on again when a later
    // sync() finds it ended.
    signOut_->setEnabled(!state_->signingOut());
}

// Returns at once; the answer is awaited in the coroutine, which is why it gets a QPointer and not
// a plain pointer.
void VerificationPendingScreen::confirmSignOut() {
    base::runDetached(askToSignOut(QPointer<VerificationPendingScreen>(this)),
                      QStringLiteral("[verification-pending] "));
}

void VerificationPendingScreen::leaveForHome() {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Before the zero timer fires, another page may have come on top or this one may have left the
    // navigator. Going home then would pull the user away from that page.
    if (!nav || nav->topPage() != this) return;
    nav->go(route_paths::kHome);
}
