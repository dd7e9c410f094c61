/*
 * Paints one rounded card with a fixed text in the middle of the widget, measuring and placing it
 * anew at each paint.
 */
#include "features/chat/widgets/empty_chat_hint.h"

#include <QFontMetrics>
#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"

EmptyChatHint::EmptyChatHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("empty_chat_hint"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QString EmptyChatHint::text() {
    return QStringLiteral("No messages yet — say hi 👋");
}

void EmptyChatHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChatPalette colours = ChatPalette::of(palette());
    const QFont font = ChatFonts::font(14);
    const QFontMetrics fm(font);
    // The extra size is padding: 16 on the left and right, 10 above and below. A text 200 wide
    // gives a card 232 wide, which starts at x = 84 in a widget 400 wide.
    const QSize box(fm.horizontalAdvance(text()) + 32, fm.height() + 20);
    const QRect card(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    QColor fill = colours.surface;
    fill.setAlphaF(0.92f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(card, 12, 12);
    p.setPen(colours.secondaryText);
    p.setFont(font);
    p.drawText(card, Qt::AlignCenter, text());
}
