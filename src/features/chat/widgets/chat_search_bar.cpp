/*
 * Shows a text field between a back and a clear button on the header's background and reports
 * typing through edited() and leaving through closed(). Changes to the field by typing or by the
 * clear button pass through one textChanged handler, which also decides whether the clear button
 * shows. setText goes around that handler. The bar takes its height from ChatHeader, so the two
 * can stand in for each other without a jump.
 */
#include "features/chat/widgets/chat_search_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/chat_header.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/style.h"

ChatSearchBar::ChatSearchBar(QWidget* parent)
    : QWidget(parent),
      back_(new ui::IconButton(ui::Glyph::Back, this)),
      field_(new QLineEdit(this)),
      clear_(new ui::IconButton(ui::Glyph::Close, this)) {
    setObjectName(QStringLiteral("chat_search_bar"));
    setFixedHeight(ChatHeader::kHeight);
    back_->setToolTip(QStringLiteral("Back"));
    clear_->setToolTip(QStringLiteral("Clear"));
    clear_->hide();
    field_->setObjectName(QStringLiteral("chat_search_field"));
    field_->setFrame(false);
    field_->setFont(ChatFonts::font(16));
    // Turns off the focus ring macOS draws around a focused field.
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    setGroup(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(back_);
    row->addWidget(field_, 1);
    row->addWidget(clear_);

    connect(back_, &QAbstractButton::clicked, this, &ChatSearchBar::closed);
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // Clearing fires textChanged, so the button hides itself and edited() goes out with an
        // empty text.
        field_->clear();
        field_->setFocus();
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text of blanks alone hides the button, yet edited() still carries it untrimmed.
        clear_->setVisible(!text.trimmed().isEmpty());
        emit edited(text);
    });
    applyColours();
}

void ChatSearchBar::setGroup(bool group) {
    field_->setPlaceholderText(group ? QStringLiteral("Search — use @name for a member")
                                     : QStringLiteral("Search in this chat"));
}

void ChatSearchBar::setText(const QString& text) {
    // The blocker also silences the handler above, which is why the clear button is updated by
    // hand below. Signals return when it leaves scope.
    const QSignalBlocker quiet(field_);
    field_->setText(text);
    field_->setCursorPosition(int(text.size()));
    clear_->setVisible(!text.trimmed().isEmpty());
}

QString ChatSearchBar::text() const {
    return field_->text();
}

void ChatSearchBar::focusField() {
    field_->setFocus();
}

void ChatSearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).header);
}

void ChatSearchBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void ChatSearchBar::applyColours() {
    const QColor fg = ChatPalette::of(palette()).onHeader;
    back_->setColor(fg);
    clear_->setColor(fg);
    QColor hint = fg;
    hint.setAlphaF(0.7f);
    QPalette pal = field_->palette();
    // A transparent base lets the bar's own fill from paintEvent show behind the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::PlaceholderText, hint);
    field_->setPalette(pal);
}
