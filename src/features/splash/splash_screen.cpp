/*
 * Draws the launch page and turns the state's decision into navigation. The first show queues
 * SplashState::start() for the next event loop turn; the state then answers through signals, one
 * revealing the slow-start note and sign-in button together, the other naming the route. Routing
 * happens only while this page is on top of the navigator, and pending shares are drained after
 * the next page's first frame. The page holds no decision of its own beyond the flag that keeps
 * the start from being queued twice.
 */
#include "features/splash/splash_screen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/splash/splash_services.h"
#include "features/splash/splash_state.h"
#include "ui/first_frame.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/app_logo.h"

namespace {

const QColor kGradientTop(0x1A, 0x93, 0x85);
const QColor kGradientBottom(0x00, 0x4D, 0x42);
constexpr int kLogoSize = 130;
constexpr int kButtonInset = 40;

// Turns a percentage into an alpha of 0 to 255 with integer division, so 70 gives 17850 / 100 =
// 178 and 12 gives 30. The argument must stay within 0 to 100 for a valid colour.
QColor white(int percent) {
    return QColor(255, 255, 255, percent * 255 / 100);
}

QLabel* whiteLabel(const QString& text, int pixelSize, QFont::Weight weight, int percent,
                   QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    QFont font = ui::Style::font(pixelSize, weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(percent));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The white-outlined button on the gradient.
class OutlinedWhiteButton final : public QAbstractButton {
public:
    OutlinedWhiteButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(ui::Style::font(15, QFont::Bold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The row's layout may stretch or narrow the width, but the fixed vertical policy makes the
    // height of 50 binding.
    [[nodiscard]] QSize sizeHint() const override { return {280, 50}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.4 pen width: the stroke is centred on the box edge, and without the
        // inset its outer half would be cut off at the widget border.
        const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        // The pressed tint goes down before the outline and the text, so both stay fully white on
        // top of it.
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(12));
            p.drawRoundedRect(box, 14, 14);
        }
        p.setPen(QPen(Qt::white, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 14, 14);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent), state_(new SplashState(this)) {
    setObjectName(QStringLiteral("splash_screen"));
    const QString specialty = SplashServices::instance().specialtyName().toLower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(0);
    // Spare height is shared 3 to 4 with the stretch near the end, which puts the logo and text a
    // little above the middle: of 700 spare pixels, 300 go above and 400 below.
    column->addStretch(3);
    column->addWidget(new AppLogo(kLogoSize, true, this), 0, Qt::AlignHCenter);
    column->addSpacing(28);
    auto* title = whiteLabel(QStringLiteral("Zelqo"), 28, QFont::Bold, 100, this);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(whiteLabel(QStringLiteral("Secure messaging for ") + specialty, 14,
                                 QFont::Normal, 70, this));
    column->addSpacing(36);

    slowNote_ =
        whiteLabel(QStringLiteral("Taking longer than usual…"), 13, QFont::Normal, 70, this);
    // A hidden widget takes no room in the layout, so the column moves when the note and the
    // button appear; only the fixed spacings around them are there from the start.
    slowNote_->hide();
    column->addWidget(slowNote_);
    column->addSpacing(14);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(kButtonInset, 0, kButtonInset, 0);
    signInButton_ = new OutlinedWhiteButton(QStringLiteral("Sign in with phone number"), this);
    signInButton_->setObjectName(QStringLiteral("splash_sign_in"));
    signInButton_->hide();
    buttonRow->addWidget(signInButton_);
    column->addLayout(buttonRow);
    column->addStretch(4);
    column->addWidget(
        whiteLabel(QStringLiteral("from the Zelqo team"), 12, QFont::Normal, 60, this));

    connect(signInButton_, &QAbstractButton::clicked, state_, &SplashState::manualSignIn);
    // Note and button share one signal and so are shown together. These connections are in place
    // before start() can run, because that waits for the first show.
    connect(state_, &SplashState::showSignInButtonChanged, this, [this](bool shown) {
        slowNote_->setVisible(shown);
        signInButton_->setVisible(shown);
    });
    connect(state_, &SplashState::routeChosen, this, &SplashScreen::onRouteChosen);
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The decision starts when the page opens, once.
    if (started_) return;
    // Set before the call is queued, so a page shown again before the timer fires does not start a
    // second decision.
    started_ = true;
    // On the next turn of the event loop: the navigator is still placing this page.
    QTimer::singleShot(0, state_, [this] {
        // With state_ as the timer's context, the call is dropped if the state is destroyed first;
        // this test covers a page that still exists but has been hidden meanwhile.
        if (isVisible()) state_->start();
    });
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient ends at the current height, so it is built for each paint and still reaches the
    // bottom edge after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kGradientTop);
    gradient.setColorAt(1, kGradientBottom);
    p.fillRect(rect(), gradient);
}

// Everything after the top-page test works on the local navigator pointer and the arguments, not
// on this page's members, since navigation may take the page away.
void SplashScreen::onRouteChosen(const QString& path, bool drainShares) {
    QPointer<ui::Navigator> nav = ui::Navigator::of(this);
    // A splash that is no longer the page on screen routes nobody.
    if (!nav || nav->topPage() != this) return;
    nav->go(path);
    // The launch screen hands over at once: a slide would draw the member's whole first page
    // once a frame while its lists are still coming in.
    nav->finishTransition();
    // False on the way to pairing, where there is no member yet; shares stay pending then.
    if (!drainShares) return;
    // Files shared before the routing follow once the member's first page is on screen.
    ui::FirstFrame::after(nav->topPage(), [] {
        base::runDetached(SplashServices::instance().drainPendingShares(),
                          QStringLiteral("[share] "));
    });
}
