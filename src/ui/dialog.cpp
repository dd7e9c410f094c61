/*
 * Builds a card with an optional title, text and body above a row of buttons, and lets callers
 * await the answer. Clicking a button closes the overlay with that button's value, which ask()
 * receives from result(); confirm() reduces this to a yes or no. Enter clicks whatever
 * defaultButton() selects, so it takes the same path as the mouse. layoutPanel() sizes the card
 * and places it for each stage of its appearance.
 */
#include "ui/dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/surface.h"

namespace ui {
namespace {

constexpr int kMinWidth = 300;
constexpr int kMaxWidth = 440;
constexpr int kMargin = 24;
constexpr int kRise = 16;  // the card rises this far while it appears

// Destructive maps to Filled because the danger look is a separate flag, which the constructor
// sets with setDestructive().
Button::Kind buttonKind(DialogButton::Kind kind) {
    switch (kind) {
        case DialogButton::Kind::Text:
            return Button::Kind::Text;
        case DialogButton::Kind::Filled:
        case DialogButton::Kind::Destructive:
            return Button::Kind::Filled;
    }
    return Button::Kind::Text;
}

}  // namespace

Dialog::Dialog(const QString& title, const QString& text, const QList<DialogButton>& buttons,
               QWidget* parent)
    : Overlay(parent), card_(new Surface(Style::current().radiusLarge + 2, Surface::All, this)) {
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kMargin, kMargin, kMargin, 18);
    layout->setSpacing(0);
    if (!title.isEmpty()) {
        auto* heading = new PlainLabel(title, card_);
        heading->setObjectName(QStringLiteral("ui_dialog_title"));
        heading->setFont(Style::font(18, QFont::DemiBold));
        heading->setWordWrap(true);
        layout->addWidget(heading);
        layout->addSpacing(10);
    }
    if (!text.isEmpty()) {
        auto* body = new PlainLabel(text, card_);
        body->setObjectName(QStringLiteral("ui_dialog_text"));
        body->setFont(Style::font(14));
        body->setWordWrap(true);
        body->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(body);
    }
    // Stays empty until setBody() puts a widget here, between the text and the buttons.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(content_);
    layout->addSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (const DialogButton& spec : buttons) {
        auto* button = new Button(spec.label, buttonKind(spec.kind), card_);
        button->setDestructive(spec.kind == DialogButton::Kind::Destructive);
        // Copied for the lambda, since `spec` refers to an element of the caller's list, which may
        // be gone when the click comes.
        const QVariant value = spec.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] { close(value); });
        buttons_.append(button);
        row->addWidget(button);
    }
    layout->addLayout(row);
}

void Dialog::setBody(QWidget* body) {
    body->setParent(card_);
    content_->addWidget(body);
    // The new content changes the card's size hint, so its geometry has to be worked out again.
    relayout();
}

Button* Dialog::button(int index) const {
    // An index out of range gives null.
    return buttons_.value(index);
}

Button* Dialog::defaultButton() const {
    if (buttons_.isEmpty()) return nullptr;
    const bool destructive = std::any_of(buttons_.cbegin(), buttons_.cend(),
                                         [](const Button* b) { return b->isDestructive(); });
    // One destructive button anywhere is enough to look for the first plain one. Without a plain
    // button the last one is still the answer.
    if (destructive) {
        for (Button* b : buttons_) {
            if (b->kind() == Button::Kind::Text && !b->isDestructive()) return b;
        }
    }
    return buttons_.back();
}

void Dialog::layoutPanel(double shown) {
    const int available = std::max(0, width() - 2 * kMargin);
    // At a width of 1000 the limits are 300 and 440. At 260 only 212 pixels are available and both
    // limits become 212, so the card shrinks below its usual minimum and the clamp bounds stay in
    // order.
    const int w = std::clamp(std::max(kMinWidth, card_->sizeHint().width()),
                             std::min(kMinWidth, available), std::min(kMaxWidth, available));
    // Wrapped text makes the height depend on the chosen width; the size hint serves where the
    // layout has no such dependence. The cap leaves a margin above and below.
    const int h = std::min(
        card_->heightForWidth(w) > 0 ? card_->heightForWidth(w) : card_->sizeHint().height(),
        height() - 2 * kMargin);
    // The offset is 16 pixels below the centre at `shown` 0, 8 at 0.5 and none at 1.
    const int y = (height() - h) / 2 + int((1.0 - shown) * kRise);
    card_->setGeometry((width() - w) / 2, y, w, h);
    // The card fades in with the scrim; the effect goes once it is fully shown.
    if (shown < 1.0) {
        // The effect is reused from one step to the next. The card owns it, and setting null below
        // deletes it.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card_->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(card_);
            card_->setGraphicsEffect(fade);
        }
        fade->setOpacity(std::clamp(shown, 0.0, 1.0));
    } else if (card_->graphicsEffect()) {
        card_->setGraphicsEffect(nullptr);
    }
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // Enter answers with the last button, the dialog's main choice, unless that choice
    // destroys something: then with the plain one ("Cancel"), so that a stray key loses nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !buttons_.isEmpty()) {
        defaultButton()->click();
        return;
    }
    Overlay::keyPressEvent(event);
}

QRect Dialog::panelRect() const {
    return card_->geometry();
}

int Dialog::panelRadius() const {
    return card_->radius();
}

// Strings and buttons are taken by value so that they live in the coroutine frame across the
// await.
QCoro::Task<QVariant> Dialog::ask(QWidget* context, QString title, QString text,
                                  QList<DialogButton> buttons) {
    Navigator& navigator = Navigator::require(context);
    auto* dialog = new Dialog(title, text, buttons);
    dialog->open(navigator);
    co_return co_await dialog->result();
}

QCoro::Task<bool> Dialog::confirm(QWidget* context, QString title, QString text,
                                  QString confirmLabel, DialogButton::Kind confirmKind,
                                  QString cancelLabel) {
    // Built before the await: g++ 12 miscompiles braced lists inside a co_await expression.
    QList<DialogButton> buttons;
    // The confirm button goes last, which makes it the default for Enter; with the Destructive
    // kind, the plain cancel button takes that role.
    buttons.append(DialogButton{cancelLabel, false, DialogButton::Kind::Text});
    buttons.append(DialogButton{confirmLabel, true, confirmKind});
    const QVariant answer =
        co_await ask(context, std::move(title), std::move(text), std::move(buttons));
    // A dismissed dialog answers with an empty value, which converts to false just as the cancel
    // button's does.
    co_return answer.toBool();
}

}  // namespace ui
