/*
 * Both setters store their value and run refresh(), which reads the clock anew and picks one text
 * by priority, so a repeated call with an unchanged value still moves the phrase on.
 */
#include "features/chat/widgets/subtitle_line.h"

#include "base/clock.h"
#include "features/chat/conversation_rules.h"
#include "features/chat/widgets/chat_fonts.h"
#include "ui/plain_text.h"

SubtitleLine::SubtitleLine(QString fallback, QWidget* parent)
    : QLabel(parent), fallback_(std::move(fallback)) {
    setObjectName(QStringLiteral("chat_subtitle"));
    setFont(ChatFonts::font(13));
    setTextFormat(Qt::PlainText);
    refresh();
}

void SubtitleLine::setTyping(bool typing) {
    typing_ = typing;
    refresh();
}

void SubtitleLine::setLastSeen(std::optional<base::DateTime> lastSeen) {
    lastSeen_ = lastSeen;
    refresh();
}

void SubtitleLine::refresh() {
    const base::DateTime now = base::Clock::instance().now();
    QString line;
    if (typing_) {
        line = QStringLiteral("typing…");
    } else if (ConversationRules::isOnline(lastSeen_, now)) {
        line = QStringLiteral("online");
    } else if (lastSeen_) {
        line = ConversationRules::formatLastSeen(*lastSeen_, now);
    } else {
        line = fallback_;
    }
    // The comparison with the text already shown spares the label an update when nothing changed;
    // an empty line hides the label.
    if (const QString shown = ui::shownText(line); shown != text()) setText(shown);
    setVisible(!line.isEmpty());
}
