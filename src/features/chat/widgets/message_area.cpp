/*
 * Switches one stretch of the window between a spinner, a text, a hint and the message list. The
 * public show functions prepare the text label where needed and end in show(), which records the
 * state and sets the visibility of the four children from it, so one is up at a time. Wallpaper is
 * painted here unless the list is up, so a new colour goes to both.
 */
#include "features/chat/widgets/message_area.h"

#include <QLabel>
#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/empty_chat_hint.h"
#include "features/chat/widgets/message_list_view.h"
#include "theme/chat_palette.h"
#include "ui/plain_text.h"
#include "widgets/busy_indicator.h"

MessageArea::MessageArea(QWidget* parent)
    : QWidget(parent),
      background_(ChatPalette::defaultWallpaper(false)),
      list_(new MessageListView(this)),
      spinner_(new BusyIndicator(36, this)),
      error_(new ui::PlainLabel(this)),
      empty_(new EmptyChatHint(this)) {
    setObjectName(QStringLiteral("message_area"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(ChatFonts::font(14));
    ChatPalette::setTextColour(error_, QColor::fromRgba(0xFFD32F2F));
    show(Shows::Loading);
}

void MessageArea::showLoading() {
    show(Shows::Loading);
}

void MessageArea::showError(const QString& text) {
    error_->setText(text);
    // The label is shared with showNoResults(), which leaves it grey, so the red is set again
    // here.
    ChatPalette::setTextColour(error_, QColor::fromRgba(0xFFD32F2F));
    show(Shows::Error);
}

void MessageArea::showNoResults(const QString& text) {
    error_->setText(text);
    ChatPalette::setTextColour(error_, ChatPalette::of(palette()).secondaryText);
    show(Shows::NoResults);
}

void MessageArea::showEmpty() {
    show(Shows::Empty);
}

void MessageArea::showList() {
    show(Shows::List);
}

void MessageArea::show(Shows what) {
    shows_ = what;
    list_->setVisible(what == Shows::List);
    spinner_->setVisible(what == Shows::Loading);
    error_->setVisible(what == Shows::Error || what == Shows::NoResults);
    empty_->setVisible(what == Shows::Empty);
}

void MessageArea::setBackground(const QColor& colour) {
    background_ = colour;
    list_->setBackground(colour);
    update();
}

void MessageArea::paintEvent(QPaintEvent*) {
    // The list covers the whole area and fills its own background, so painting under it would be
    // wasted.
    if (shows_ == Shows::List) return;
    QPainter p(this);
    p.fillRect(rect(), background_);
}

void MessageArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    list_->setGeometry(rect());
    empty_->setGeometry(rect());
    error_->setGeometry(rect().adjusted(24, 0, -24, 0));
    // Centres the spinner at its preferred size: a 36 px wide hint in a 400 px wide area starts at
    // x = 182.
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                          s.height());
}
