/*
 * Lays out the bar shown during message selection and passes each button's click on as a signal,
 * without acting on the messages itself. The owner feeds it the number selected through
 * setCount(), which also decides whether Reply is offered. The background is read from the palette
 * at each paint, while the icon and title colours are stored in the child widgets and so are set
 * again when the palette changes.
 */
#include "features/chat/widgets/selection_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/chat_header.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"

SelectionBar::SelectionBar(QWidget* parent)
    : QWidget(parent),
      close_(new ui::IconButton(ui::Glyph::Close, this)),
      title_(new ui::PlainLabel(this)),
      reply_(new ui::IconButton(ui::Glyph::Reply, this)),
      copy_(new ui::IconButton(ui::Glyph::FileLines, this)),
      forward_(new ui::IconButton(ui::Glyph::ArrowForward, this)),
      delete_(new ui::IconButton(ui::Glyph::Delete, this)) {
    setObjectName(QStringLiteral("chat_selection_bar"));
    // The same height as the normal header, so swapping the two does not shift what lies below.
    setFixedHeight(ChatHeader::kHeight);
    close_->setToolTip(QStringLiteral("Exit selection"));
    reply_->setToolTip(QStringLiteral("Reply"));
    copy_->setToolTip(QStringLiteral("Copy text"));
    forward_->setToolTip(QStringLiteral("Forward"));
    delete_->setToolTip(QStringLiteral("Delete"));
    title_->setFont(ChatFonts::font(17, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(close_);
    // The title alone stretches, which keeps the actions at the right edge.
    row->addWidget(title_, 1);
    for (ui::IconButton* b : {reply_, copy_, forward_, delete_}) row->addWidget(b);

    connect(close_, &QAbstractButton::clicked, this, &SelectionBar::closeRequested);
    connect(reply_, &QAbstractButton::clicked, this, &SelectionBar::replyRequested);
    connect(copy_, &QAbstractButton::clicked, this, &SelectionBar::copyRequested);
    connect(forward_, &QAbstractButton::clicked, this, &SelectionBar::forwardRequested);
    connect(delete_, &QAbstractButton::clicked, this, &SelectionBar::deleteRequested);
    // Palette change events report later changes only, so the first colours are set here.
    applyColours();
}

void SelectionBar::setCount(int count) {
    title_->setText(QString::number(count) + QStringLiteral(" selected"));
    // A reply has a single target: 1 shows the button, while 0, 2 or more hide it.
    reply_->setVisible(count == 1);
}

QString SelectionBar::title() const {
    return title_->text();
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).header);
}

void SelectionBar::changeEvent(QEvent* event) {
    // The base class handles the event first; the colours are then taken from the palette now in
    // force.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void SelectionBar::applyColours() {
    const QColor fg = ChatPalette::of(palette()).onHeader;
    // Reply is coloured even while hidden, so it is right when it comes back.
    for (ui::IconButton* b : {close_, reply_, copy_, forward_, delete_}) b->setColor(fg);
    ChatPalette::setTextColour(title_, fg);
}
