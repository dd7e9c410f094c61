/*
 * Shows a wrapped, centred text with an optional button below it, on the same bar colour as the
 * composer. setNotice() fills both parts, and a click on the button is passed on as
 * actionRequested(). The background is looked up at each paint, while the label's colour is stored
 * in the label and has to be renewed.
 */
#include "features/chat/widgets/composer_notice.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/button.h"

ComposerNotice::ComposerNotice(QWidget* parent)
    : QWidget(parent),
      text_(new QLabel(this)),
      action_(new ui::Button(QString(), ui::Button::Kind::Text, this)) {
    setObjectName(QStringLiteral("composer_notice"));
    text_->setFont(ChatFonts::font(14));
    // Plain text keeps markup characters in a notice from being read as formatting.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignHCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(text_);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    connect(action_, &QAbstractButton::clicked, this, &ComposerNotice::actionRequested);
    applyColours();
}

void ComposerNotice::setNotice(const QString& text, const QString& actionLabel) {
    text_->setText(text);
    action_->setText(actionLabel);
    // A hidden button takes no room in the layout, so a notice without an action is just the text.
    action_->setVisible(!actionLabel.isEmpty());
}

QString ComposerNotice::text() const {
    return text_->text();
}

void ComposerNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).composerBar);
}

void ComposerNotice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The label keeps the colour it was given, so a theme switch has to set it again.
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void ComposerNotice::applyColours() {
    ChatPalette::setTextColour(text_, ChatPalette::of(palette()).secondaryText);
}
