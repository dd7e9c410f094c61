/*
 * Shows the lobby card in one of three states: not asked yet, waiting, or declined. Two flags hold
 * the state, and waiting wins over declined when the text is chosen. A click changes neither flag;
 * it only sends requestClicked(), and the owner answers with setPending().
 */
#include "features/meetings/request_join_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "ui/button.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);

}  // namespace

RequestJoinPanel::RequestJoinPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("request_join_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    icon_ = new ui::GlyphView(ui::Glyph::PersonAdd, 22, AppTheme::brand(), this);
    top->addWidget(icon_);
    heading_ = new ui::PlainLabel(this);
    heading_->setFont(ui::Style::font(16, QFont::DemiBold));
    top->addWidget(heading_, 1);
    column->addLayout(top);
    explanation_ = new ui::PlainLabel(this);
    explanation_->setWordWrap(true);
    explanation_->setFont(ui::Style::font(13));
    column->addWidget(explanation_);
    button_ = new ui::Button(QString(), ui::Button::Kind::Filled, this);
    button_->setObjectName(QStringLiteral("request_join_button"));
    column->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, &RequestJoinPanel::requestClicked);
    // setPending() returns early when the value does not change, and the flag starts as false.
    // Turning it to true first forces one full pass, which fills in the heading, texts, colours
    // and border.
    pending_ = true;
    setPending(false);
}

void RequestJoinPanel::setPending(bool pending) {
    if (pending_ == pending) return;
    pending_ = pending;
    const QColor accent = pending ? kAmber : AppTheme::brand();
    icon_->setGlyph(pending ? ui::Glyph::Hourglass : ui::Glyph::PersonAdd);
    icon_->setColor(accent);
    heading_->setText(pending ? QStringLiteral("Waiting for host approval")
                              : QStringLiteral("Not on the guest list"));
    applyTexts();
    button_->setText(pending ? QStringLiteral("Request sent — pending")
                             : QStringLiteral("Request to join"));
    // Disabled while a request waits, so a second click cannot send another.
    button_->setEnabled(!pending);
    button_->setAccent(accent);
    // The background is the accent at alpha 24 of 255, about 9 %. HexArgb writes the alpha first,
    // so amber becomes "#18f59e0b", where 18 is 24 in hex.
    setStyleSheet(
        QStringLiteral("#request_join_panel { border: 1px solid %1; border-radius: 12px; "
                       "background: %2; }")
            .arg(accent.name(),
                 QColor(accent.red(), accent.green(), accent.blue(), 24).name(QColor::HexArgb)));
}

// While a request waits the flag is only stored, and its text appears once pending ends.
// setPending() does not clear it, so the owner passes false here when a new request makes the old
// answer out of date.
void RequestJoinPanel::setDeclined(bool declined) {
    if (declined_ == declined) return;
    declined_ = declined;
    applyTexts();
}

// Called by both setters, so the text comes out the same whichever flag changed last. The heading
// follows pending_ alone and does not mention a refusal.
void RequestJoinPanel::applyTexts() {
    if (pending_) {
        explanation_->setText(
            QStringLiteral("The host has been notified. As soon as they approve, you'll be taken "
                           "straight into the meeting — no need to tap anything."));
    } else if (declined_) {
        explanation_->setText(QStringLiteral(
            "The host declined your request to join. You can send a new request if you still "
            "need to be let in."));
    } else {
        explanation_->setText(
            QStringLiteral("You weren't invited to this meeting yet. Send a request to join — the "
                           "host will see it and can let you in."));
    }
}
