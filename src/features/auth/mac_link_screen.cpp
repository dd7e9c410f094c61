/*
 * Builds the pages of the pairing screen once, in the constructor, and afterwards just copies
 * values from the state object into those widgets. Each changed signal runs sync(), which writes
 * the error, QR text and code and turns the stack to the page that currentPanel() picks. The first
 * showEvent starts the first request, and the buttons in the error and expired boxes start later
 * ones through the same newSession() call. When the state reports signedIn, the screen navigates
 * to the splash route. The build methods have to run before sync(), because it uses their labels
 * and pages without null checks.
 */
#include "features/auth/mac_link_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/devices/unlink_notice.h"
#include "core/navigation/route_paths.h"
#include "features/auth/auth_widgets.h"
#include "features/auth/mac_link_state.h"
#include "platform/qr_code.h"
#include "platform/qr_painter.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"

namespace {

// What the shown texts call this desktop. The values the phone reads ("platform",
// "deviceName") are the pairing request's own and stay as they are.
QString desktopSystem() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux");
#endif
}

// Kept apart from desktopSystem() because this text stands inside sentences: the heading reads
// "Zelqo for Windows", the line below it "Use Zelqo on your Windows PC". On macOS both give "Mac".
QString desktopDevice() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows PC");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux computer");
#endif
}

const QColor kDarkGreen(0x00, 0x4D, 0x42);
const QColor kCodeGreenOnDark(0x4F, 0xC3, 0xB0);
const QColor kErrorRed(0xD3, 0x2F, 0x2F);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kQrBorder(0xE3, 0xE6, 0xE8);
constexpr int kStateBoxIcon = 48;
// Long enough to be read by someone who looks up from the phone.
constexpr base::Millis kNoticeDuration{8000};

// A step number in a filled brand-green circle.
class StepNumber final : public QWidget {
public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::current().brand);
        p.drawEllipse(QRectF(rect()));
        p.setPen(Qt::white);
        p.setFont(ui::Style::font(13, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

// A rounded panel filled with `fill` and outlined with `border` (either may be clear).
class Card final : public QWidget {
public:
    Card(QWidget* parent, int radius) : QWidget(parent), radius_(radius) {}
    // Without a fill the panel takes the style's surface colour, looked up at each paint from the
    // current palette; without a border it is drawn with no outline. Colours passed in are stored
    // as they are.
    void setColors(std::optional<QColor> fill, std::optional<QColor> border) {
        fill_ = fill;
        border_ = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fill_.value_or(ui::Style::surface(palette())));
        if (border_)
            p.setPen(QPen(*border_, 1));
        else
            p.setPen(Qt::NoPen);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole line inside
        // the widget. On a 100 px wide card the path runs from 0.5 to 99.5 and the line covers 0
        // to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    int radius_;
    std::optional<QColor> fill_;
    std::optional<QColor> border_;
};

// Takes the caller's palette, so the digits use the lighter green on a dark ground, where the dark
// green of the QR modules would hardly show.
QColor codeColor(const QPalette& palette) {
    return ui::Style::isDark(palette) ? kCodeGreenOnDark : kDarkGreen;
}

}  // namespace

PairingQrView::PairingQrView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mac_link_qr"));
    setFixedSize(kSide, kSide);
}

// sync() calls this on every state change, mostly with the same text; the early return saves a
// repaint, and with it a new encoding, when nothing differs.
void PairingQrView::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

// The code is encoded anew at each paint and not cached. The white ground is drawn first, so a
// text that is empty or can't be encoded leaves a blank framed square.
void PairingQrView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ground = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kQrBorder, 1));
    // White in dark mode too: the modules are dark green and a scanner needs the contrast.
    p.setBrush(Qt::white);
    p.drawRoundedRect(ground, 10, 10);
    if (text_.isEmpty()) return;
    const std::optional<platform::QrCode> code = platform::QrCode::encode(text_);
    if (!code) return;
    platform::QrStyle style;
    style.moduleShape = platform::QrModuleShape::square;
    style.finderShape = platform::QrFinderShape::square;
    style.moduleColor = kDarkGreen;
    style.finderColor = kDarkGreen;
    style.background = Qt::white;
    // Smoothing helps the rounded frame but would blur the straight module edges and could leave
    // pale seams between neighbouring squares, so it is off for the code itself.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The margin on both sides leaves the code a square of 260 - 2 * 12 = 236 px, clear of the
    // frame.
    platform::QrPainter::paint(p, QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin),
                               *code, style);
}

// The state object is made first because the build methods connect buttons to it. As a child of
// the screen it is destroyed with it, which also ends its watching and its timer.
MacLinkScreen::MacLinkScreen(QWidget* parent)
    : QWidget(parent), state_(new MacLinkScreenState(this)) {
    setObjectName(QStringLiteral("MacLinkScreen"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows to the viewport, so the equal stretches above and below the card centre
    // it; when the window is too small for the content, it scrolls instead.
    scroll->setWidgetResizable(true);
    // An unfilled viewport and content let the screen's own window background show around the
    // card.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* centre = new QVBoxLayout(content);
    centre->setContentsMargins(24, 32, 24, 32);
    centre->addStretch(1);

    auto* card = new Card(content, ui::Style::current().radiusLarge);
    card->setObjectName(QStringLiteral("mac_link_card"));
    card->setMaximumWidth(kMaxCardWidth);
    card->setColors(std::nullopt, ui::Style::divider(palette()));
    auto* columns = new QHBoxLayout(card);
    columns->setContentsMargins(40, 40, 40, 40);
    columns->setSpacing(40);
    // The instructions take the spare width while the panel keeps its fixed one. At the full card
    // width of 880 px they get 880 - 80 (margins) - 40 (spacing) - 284 (panel) = 476 px.
    columns->addWidget(buildInstructions(), 1);
    columns->addWidget(buildPanel(), 0, Qt::AlignTop);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    scroll->setWidget(content);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);

    connect(state_, &MacLinkScreenState::changed, this, &MacLinkScreen::sync);
    connect(state_, &MacLinkScreenState::signedIn, this, &MacLinkScreen::onSignedIn);
    // Nothing has been requested yet, so this first pass finds no error and no session and selects
    // the spinner page, which stays up until the request started by showEvent is answered.
    sync();
}

// Everything here is fixed text; sync() doesn't touch this column, so no pointers to its labels
// are kept.
QWidget* MacLinkScreen::buildInstructions() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(new AppLogo(44, false, column));
    heading->addWidget(auth_ui::label(QStringLiteral("Zelqo for ") + desktopSystem(), 26,
                                      QFont::Bold, false, column),
                       1);
    layout->addLayout(heading);
    layout->addSpacing(14);
    layout->addWidget(auth_ui::label(QStringLiteral("Use Zelqo on your ") + desktopDevice(), 16,
                                     QFont::Normal, true, column));
    layout->addSpacing(28);

    const QStringList steps{
        QStringLiteral("Open Zelqo on your phone"),
        QStringLiteral("Tap Settings → Linked devices → Link a device"),
        QStringLiteral("Point your phone at this screen to scan the code"),
        QStringLiteral("Or tap “Enter code” and type the 6-digit code"),
    };
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(new StepNumber(i + 1, column), 0, Qt::AlignTop);
        auto* text = auth_ui::label(steps.at(i), 15, QFont::Normal, false, column);
        // The same height as the number circle, so a one-line step fills its row beside the
        // circle, while a longer text can wrap and grow downwards from it.
        text->setMinimumHeight(28);
        row->addWidget(text, 1);
        layout->addLayout(row);
        layout->addSpacing(16);
    }
    layout->addSpacing(12);

    auto* note = new Card(column, 12);
    note->setObjectName(QStringLiteral("mac_link_note"));
    note->setColors(auth_ui::brandTint(palette()), std::nullopt);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(16, 14, 16, 14);
    noteRow->setSpacing(12);
    noteRow->addWidget(new ui::GlyphView(ui::Glyph::Lock, 20, ui::Style::current().brand, note), 0,
                       Qt::AlignTop);
    noteRow->addWidget(
        auth_ui::label(QStringLiteral("Your chats, groups and meetings stay end-to-end in your "
                                      "account. This ") +
                           desktopDevice() +
                           QStringLiteral(" links to the same account — "
                                          "nothing is shared with anyone else."),
                       13, QFont::Normal, true, note),
        1);
    layout->addWidget(note);
    layout->addStretch(1);
    return column;
}

// Makes one message page and returns the box with its text label, so that sync() can rewrite the
// error message later. Object names are derived from `name`: "mac_link_error" also yields
// "mac_link_error_text" and "mac_link_error_button".
MacLinkScreen::StateBox MacLinkScreen::stateBox(QWidget* icon, const QString& title,
                                                const QString& text, const QString& buttonText,
                                                const QString& name) {
    auto* box = new Card(this, 16);
    box->setObjectName(name);
    box->setColors(std::nullopt, ui::Style::divider(palette()));
    box->setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 32, 24, 24);
    layout->setSpacing(12);
    // The caller has to create the icon before this box exists and gives it the screen as parent;
    // from here on the box owns it.
    icon->setParent(box);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* titleLabel = auth_ui::label(title, 17, QFont::Bold, false, box);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* textLabel = auth_ui::label(text, 14, QFont::Normal, true, box);
    textLabel->setObjectName(name + QStringLiteral("_text"));
    textLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(textLabel);
    // An empty button text means no button. The linking page uses this: while the sign-in runs
    // there is nothing for the member to press.
    if (!buttonText.isEmpty()) {
        layout->addSpacing(8);
        auto* button = new SignInButton(buttonText, SignInButton::Kind::Filled, 44, box);
        button->setObjectName(name + QStringLiteral("_button"));
        // Both "Try again" and "Generate a new code" ask for a fresh request; the state clears the
        // old error or expiry itself.
        connect(button, &QAbstractButton::clicked, state_, &MacLinkScreenState::newSession);
        layout->addWidget(button);
    }
    return {box, textLabel};
}

QWidget* MacLinkScreen::buildPanel() {
    panel_ = new QStackedWidget(this);
    panel_->setObjectName(QStringLiteral("mac_link_panel"));
    panel_->setFixedWidth(kPanelWidth);

    // The message starts empty because it is known only when something fails; sync() fills it in
    // before it turns to this page.
    error_ = stateBox(new ui::GlyphView(ui::Glyph::ErrorOutline, kStateBoxIcon, kErrorRed, this),
                      QStringLiteral("Something went wrong"), QString(),
                      QStringLiteral("Try again"), QStringLiteral("mac_link_error"));
    linking_ = stateBox(
        auth_ui::spinner(40, std::nullopt, this), QStringLiteral("Linking…"),
        QStringLiteral("Signing this ") + desktopDevice() + QStringLiteral(" into your account."),
        QString(), QStringLiteral("mac_link_linking"));
    expired_ = stateBox(new ui::GlyphView(ui::Glyph::TimerOff, kStateBoxIcon, kAmber, this),
                        QStringLiteral("Code expired"),
                        QStringLiteral("For your security the pairing code expired."),
                        QStringLiteral("Generate a new code"), QStringLiteral("mac_link_expired"));

    creating_ = new QWidget(this);
    creating_->setObjectName(QStringLiteral("mac_link_creating"));
    auto* creatingLayout = new QVBoxLayout(creating_);
    creatingLayout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget(creating_);
    // As large as the QR code, so the spinner turns in the middle of the place where the code will
    // appear and the panel doesn't jump when it does.
    area->setFixedSize(PairingQrView::kSide, PairingQrView::kSide);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addWidget(auth_ui::spinner(36, std::nullopt, area), 0, Qt::AlignCenter);
    creatingLayout->addWidget(area, 0, Qt::AlignHCenter | Qt::AlignTop);
    creatingLayout->addStretch(1);

    pairing_ = buildPairingView();

    // A stacked widget stretches its pages to its full size. Each page therefore sits in a holder
    // whose bottom stretch takes the spare height, and keeps its own height at the top. The stack
    // knows the holders, not the pages, so switching has to go through a page's parentWidget().
    for (QWidget* page : {error_.box, linking_.box, expired_.box, creating_, pairing_}) {
        auto* holder = new QWidget(panel_);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        page->setParent(holder);
        holderLayout->addWidget(page, 0, Qt::AlignTop);
        holderLayout->addStretch(1);
        panel_->addWidget(holder);
    }
    return panel_;
}

// Creates qr_ and code_ empty; sync() fills both from the session, so the view is built once and
// reused for later codes.
QWidget* MacLinkScreen::buildPairingView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("mac_link_pairing"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    qr_ = new PairingQrView(view);
    layout->addWidget(qr_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* caption = auth_ui::label(QStringLiteral("Or enter this code on your phone"), 14,
                                   QFont::Normal, true, view);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    layout->addSpacing(8);

    code_ = new ui::PlainLabel(view);
    code_->setObjectName(QStringLiteral("mac_link_code"));
    QFont codeFont = ui::Style::font(34, QFont::ExtraBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    code_->setFont(codeFont);
    code_->setAlignment(Qt::AlignCenter);
    // Lets the member select the code with the mouse and copy it.
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette codePalette = code_->palette();
    codePalette.setColor(QPalette::WindowText, codeColor(palette()));
    code_->setPalette(codePalette);
    layout->addWidget(code_);
    layout->addSpacing(16);

    auto* waiting = new QHBoxLayout;
    waiting->setSpacing(8);
    waiting->addStretch(1);
    waiting->addWidget(auth_ui::spinner(14, std::nullopt, view));
    QLabel* waitingText = auth_ui::label(
        QStringLiteral("Waiting for you to approve on your phone…"), 13, QFont::Normal, true, view);
    waitingText->setWordWrap(false);  // one line beside its spinner; it fits the panel
    waiting->addWidget(waitingText);
    waiting->addStretch(1);
    layout->addLayout(waiting);
    return view;
}

// Returns the page itself, not the holder that the stack contains. The switch names each panel
// value, and the return after it falls back to the spinner for a value outside the enum.
QWidget* MacLinkScreen::currentPanel() const {
    switch (state_->panel()) {
        case MacLinkPanel::Error:
            return error_.box;
        case MacLinkPanel::Linking:
            return linking_.box;
        case MacLinkPanel::Expired:
            return expired_.box;
        case MacLinkPanel::Creating:
            return creating_;
        case MacLinkPanel::Pairing:
            return pairing_;
    }
    return creating_;
}

QString MacLinkScreen::shownCode() const {
    return code_->text();
}

// Safe to run at any time after construction, since it derives everything from the state and keeps
// nothing of its own. Without a session the QR text and the code are emptied, so a dropped
// request's code doesn't linger in the widgets.
void MacLinkScreen::sync() {
    if (const auto& error = state_->error()) error_.text->setText(*error);
    const auto& session = state_->session();
    qr_->setText(session ? session->qrText() : QString());
    code_->setText(session ? session->prettyCode() : QString());
    // The stack holds the wrappers made in buildPanel(), so the page's parent is what must be made
    // current.
    panel_->setCurrentWidget(currentPanel()->parentWidget());
}

// A widget can be shown many times, for instance after being minimised. The flag limits the start
// to the first time, so a code that is just being scanned isn't replaced.
void MacLinkScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // Back here because the account let this computer go: say so, once.
    if (const std::optional<QString> notice = UnlinkNotice::instance().take())
        ui::SnackBarHost::of(this).showMessage(*notice, kNoticeDuration);
    state_->newSession();
}

// Does nothing when the screen isn't inside a navigator.
void MacLinkScreen::onSignedIn() {
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(route_paths::kSplash);
}
