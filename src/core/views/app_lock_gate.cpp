/*
 * Puts an opaque cover over a child widget while the app is locked, and turns the signals of
 * AppLockState into changes to the cover. The constructor connects lockedChanged, coverChanged and
 * promptWanted before it calls start(), because start() can lock, and so emit, before it returns.
 * From then on a lock disables the child and shows the cover, and an unlock prompt follows once
 * the cover has been painted. The button on the cover leads to the same prompt or, where the
 * unlock cannot be checked, straight back to the content. The outcome of a prompt comes back
 * through the same signals, not as a return value.
 */
#include "core/views/app_lock_gate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/views/app_lock_state.h"
#include "ui/first_frame.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kTitleSize = 22;
constexpr int kTextSize = 14;
constexpr int kButtonHeight = 44;
constexpr int kButtonIcon = 20;

// darker(185) divides the brightness by 1.85, so a brand colour with an HSV value of 185 becomes
// one of 100. The style is read at each paint, so a changed brand colour shows at the next
// repaint.
QColor coverColor() {
    return ui::Style::current().brand.darker(185);
}

// The white pill with a key and "Unlock" in the brand colour.
class UnlockButton final : public QAbstractButton {
public:
    explicit UnlockButton(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Unlock"));
        setFont(ui::Style::font(15, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    [[nodiscard]] QSize sizeHint() const override {
        // Icon, gap, text and 24 px at each end: a text 60 px wide gives 60 + 20 + 8 + 48 = 136.
        return {QFontMetrics(font()).horizontalAdvance(text()) + kButtonIcon + 8 + 2 * 24,
                kButtonHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill(Qt::white);
        // The disabled state is tested first, then pressed before hovered: a button held down
        // under the pointer is both, and the darker shade has to win.
        if (!isEnabled()) {
            fill.setAlpha(150);
        } else if (isDown()) {
            fill = fill.darker(112);
        } else if (underMouse()) {
            fill = fill.darker(104);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 140), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), r.height() / 2, r.height() / 2);
        }
        const QColor fg = ui::Style::current().brand;
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // Centres icon, gap and text as one group, with the same sizes as sizeHint(). At a width
        // of 136 and a text of 60 this gives (136 - 88) / 2 = 24, the end padding; a change to one
        // of the two places needs the other.
        int x = (width() - (kButtonIcon + 8 + textWidth)) / 2;
        ui::Glyphs::paint(p, ui::Glyph::Key,
                          QRectF(x, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon), fg);
        x += kButtonIcon + 8;
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The plain mark shown when the gate is given no logo: a rounded tile with a "Z".
class PlainMark final : public QWidget {
public:
    explicit PlainMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(AppLockGate::kLogoSize, AppLockGate::kLogoSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below are fractions of the width, so the mark follows kLogoSize: at 96 the
        // bubble starts 19.2 from the left and is 57.6 wide.
        const qreal s = width();
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::current().brand);
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
        p.setBrush(Qt::white);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(s * 0.2, s * 0.22, s * 0.6, s * 0.48), s * 0.16, s * 0.16);
        QPainterPath tail;
        tail.moveTo(s * 0.3, s * 0.62);
        tail.lineTo(s * 0.26, s * 0.8);
        tail.lineTo(s * 0.46, s * 0.68);
        tail.closeSubpath();
        // Bubble and tail overlap between 0.62 and 0.7 of the height. united() merges them into
        // one outline; with both simply added to one path, the default odd-even fill would leave
        // the overlap unpainted.
        p.drawPath(bubble.united(tail));
        p.setPen(ui::Style::current().brand);
        p.setFont(ui::Style::font(int(s * 0.34), QFont::Black));
        p.drawText(QRectF(s * 0.2, s * 0.22, s * 0.6, s * 0.48), Qt::AlignCenter,
                   QStringLiteral("Z"));
    }
};

// The opaque cover: it paints the brand's dark green and keeps every input to itself.
class LockCover final : public QWidget {
public:
    explicit LockCover(QWidget* parent) : QWidget(parent) {
        // Tells Qt that paintEvent() covers every pixel, so nothing is painted beneath first. The
        // fill must therefore stay opaque and span the whole rect(), or stale pixels would show
        // through.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), coverColor()); }
    // QWidget's own handlers ignore mouse, wheel and key events, and Qt then offers them to the
    // parent. Accepting them here ends their way at the cover.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }
};

}  // namespace

// `child` must not be null, as it is used here without a check; child_ can still become null
// later, when the child is deleted elsewhere. cover_ has to stay declared before unlock_ and line_
// in the class: members are initialised in declaration order, and both take the cover as their
// parent.
AppLockGate::AppLockGate(QWidget* child, QWidget* logo, QWidget* parent)
    : QWidget(parent),
      state_(new AppLockState(this)),
      child_(child),
      cover_(new LockCover(this)),
      unlock_(new UnlockButton(cover_)),
      line_(new QLabel(cover_)) {
    setObjectName(QStringLiteral("app_lock_gate"));
    child_->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);

    cover_->setObjectName(QStringLiteral("app_lock_cover"));
    auto* column = new QVBoxLayout(cover_);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // This stretch and the equal one after the button share the spare height, which keeps the
    // block in the middle.
    column->addStretch(1);
    QWidget* mark = logo ? logo : new PlainMark(cover_);
    mark->setParent(cover_);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    auto* title = new ui::PlainLabel(QStringLiteral("Zelqo is locked"), cover_);
    title->setFont(ui::Style::font(kTitleSize, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    column->addWidget(title);
    column->addSpacing(10);
    line_->setObjectName(QStringLiteral("app_lock_line"));
    line_->setFont(ui::Style::font(kTextSize));
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    // Part of the text comes from the platform, so it is shown literally and not read as markup.
    line_->setTextFormat(Qt::PlainText);
    line_->setMaximumWidth(420);
    line_->setStyleSheet(
        QStringLiteral("color: rgba(255, 255, 255, 184); background: transparent;"));
    column->addWidget(line_, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    unlock_->setObjectName(QStringLiteral("app_lock_unlock"));
    column->addWidget(unlock_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Hidden explicitly, because a child that was not would appear together with the gate when
    // that is shown.
    cover_->hide();

    // The state at the moment of the click decides, not the text on the button.
    connect(unlock_, &QAbstractButton::clicked, this, [this] {
        if (state_->isUnavailable())
            state_->continueUnchecked();
        else
            prompt();
    });
    connect(state_, &AppLockState::coverChanged, this, [this] { showCoverState(); });
    connect(state_, &AppLockState::lockedChanged, this,
            [this](bool locked) { onLockedChanged(locked); });
    connect(state_, &AppLockState::promptWanted, this, [this] { schedulePrompt(); });
    // A first lock emits no coverChanged, since setUnavailable(false) changes nothing on a fresh
    // state. Without this call the cover would come up with an empty line.
    showCoverState();
    state_->start();
}

AppLockGate::~AppLockGate() = default;

QString AppLockGate::coverText() const {
    return line_->text();
}

// Unavailable is tested before prompting because both can be true for a moment: promptUnlock()
// sets the one before it clears the other. The first of the two signals thus already brings the
// "Continue" button, enabled.
void AppLockGate::showCoverState() {
    if (state_->isUnavailable()) {
        line_->setText(
            QStringLiteral("App lock is on, but this computer can't check your %1 now: its "
                           "password service could not be started. Your chats are not "
                           "protected until it can.")
                .arg(state_->credentialLabel().toLower()));
        unlock_->setText(QStringLiteral("Continue"));
        unlock_->setEnabled(true);
    } else if (state_->isPrompting()) {
        line_->setText(QStringLiteral("Checking…"));
        unlock_->setText(QStringLiteral("Unlock"));
        unlock_->setEnabled(false);
    } else {
        line_->setText(
            QStringLiteral("Enter your %1 to continue.").arg(state_->credentialLabel().toLower()));
        unlock_->setText(QStringLiteral("Unlock"));
        unlock_->setEnabled(true);
    }
    // The button's width depends on the text just set, so the layout has to ask sizeHint() again.
    unlock_->updateGeometry();
    unlock_->update();
}

bool AppLockGate::isLocked() const {
    return state_->isLocked();
}

// The order matters both ways. On locking, the focus is read before the child is disabled, because
// disabling a widget takes its focus away. On unlocking, the child is enabled first, because a
// disabled widget cannot take the focus back.
void AppLockGate::onLockedChanged(bool locked) {
    if (locked) {
        QWidget* focused = QApplication::focusWidget();
        // Focus outside the child is stored as null, and unlocking then sets no focus. The
        // QPointer also turns null if the widget is deleted while the cover is up.
        focusBeforeLock_ = focused && child_ && child_->isAncestorOf(focused) ? focused : nullptr;
    }
    // A disabled child takes no clicks, keys or shortcuts, whatever lies on top of it.
    if (child_) child_->setEnabled(!locked);
    cover_->setGeometry(rect());
    cover_->setVisible(locked);
    if (locked) {
        // The cover became a child of the gate before the content did, so the content is stacked
        // above it until raise() moves the cover to the top.
        cover_->raise();
        unlock_->setFocus(Qt::OtherFocusReason);
    } else if (focusBeforeLock_) {
        focusBeforeLock_->setFocus(Qt::OtherFocusReason);
        focusBeforeLock_ = nullptr;
    }
}

// The member may press the button before that frame arrives. The late prompt() then does nothing,
// because promptUnlock() returns when a prompt is open or the lock is gone.
void AppLockGate::schedulePrompt() {
    // After the frame that shows the cover (the first frame of the window at start-up).
    ui::FirstFrame::after(cover_, [this] { prompt(); });
}

void AppLockGate::prompt() {
    base::runDetached(state_->promptUnlock(), QStringLiteral("[app-lock] "));
}

// The cover is in no layout, so it has to follow the gate's size by hand, also while it is hidden.
void AppLockGate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
}
