/*
 * Shows or hides a painted strip as the typing value changes; its colours are worked out from the
 * widget's palette at each paint, so no colour is stored.
 */
#include "features/chat/widgets/typing_line.h"

#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"

TypingLine::TypingLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("typing_line"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hidden to match typing_ being false: setTyping() returns early on an equal value, so a first
    // call with false would not hide it.
    hide();
}

void TypingLine::setTyping(bool typing) {
    if (typing == typing_) return;
    typing_ = typing;
    setVisible(typing);
}

QSize TypingLine::sizeHint() const {
    return {200, 22};
}

void TypingLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ChatPalette colours = ChatPalette::of(palette());
    // The pale band would glare under a dark conversation: there it takes the banner's tint.
    p.fillRect(rect(), colours.dark ? colours.banner : colours.paleAccent);
    p.setPen(colours.dark ? colours.secondaryText : colours.accent);
    p.setFont(ChatFonts::font(12, QFont::Normal, true));
    p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("typing…"));
}
