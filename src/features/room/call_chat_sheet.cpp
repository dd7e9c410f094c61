/*
 * Shows the chat lines of a call as bubbles in a scrolling column above an input row. Data goes
 * one way: send() emits the typed text without adding a bubble, and the line appears once the
 * owner passes it back through setLines(). setLines() compares the new list with lines_, the list
 * now on screen, to choose between appending and rebuilding, then scrolls to the end.
 */
#include "features/room/call_chat_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/button.h"
#include "ui/plain_text.h"

namespace {

constexpr double kBubbleShare = 0.72;

}  // namespace

CallChatSheet::CallChatSheet(QWidget* parent)
    : QWidget(parent),
      scroll_(new QScrollArea(this)),
      list_(new QWidget),
      rows_(new QVBoxLayout(list_)),
      input_(new QLineEdit(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    auto* heading = new ui::PlainLabel(QStringLiteral("In-meeting chat"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(list_);
    rows_->setContentsMargins(0, 8, 0, 8);
    rows_->setSpacing(6);
    column->addWidget(scroll_, 1);

    auto* inputRow = new QHBoxLayout;
    input_->setPlaceholderText(QStringLiteral("Message"));
    connect(input_, &QLineEdit::returnPressed, this, &CallChatSheet::send);
    inputRow->addWidget(input_, 1);
    auto* sendButton = new ui::Button(QStringLiteral("Send"), ui::Button::Kind::Filled, this);
    connect(sendButton, &QAbstractButton::clicked, this, &CallChatSheet::send);
    inputRow->addWidget(sendButton);
    column->addLayout(inputRow);
    // lines_ is still empty, so this takes the rebuild path and puts the "No messages yet" label
    // in place.
    setLines({});
}

void CallChatSheet::send() {
    const QString text = input_->text().trimmed();
    if (text.isEmpty()) return;
    emit sendRequested(text);
    input_->clear();
}

QWidget* CallChatSheet::bubble(const CallChatLine& line) {
    auto* row = new QWidget(list_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(row);
    card->setStyleSheet(
        line.mine ? QStringLiteral("QFrame { background: #D8F3E8; border-radius: 10px; }")
                  : QStringLiteral("QFrame { background: #ECEFF1; border-radius: 10px; }"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(10, 6, 10, 6);
    if (!line.mine) {
        auto* name = new ui::PlainLabel(line.name, card);
        QFont f = name->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        name->setFont(f);
        name->setStyleSheet(QStringLiteral("color: #37474F;"));
        v->addWidget(name);
    }
    auto* text = new ui::PlainLabel(line.text, card);
    text->setWordWrap(true);
    // Plain text keeps markup typed in a message visible as characters instead of being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: #111;"));
    v->addWidget(text);
    const QWidget* top = window();
    // Worked out once, when the bubble is built: a window 400 wide caps the card at 288.
    card->setMaximumWidth(int((top ? top->width() : 400) * kBubbleShare));
    if (line.mine) h->addStretch();
    h->addWidget(card);
    if (!line.mine) h->addStretch();
    return row;
}

void CallChatSheet::setLines(const QList<CallChatLine>& lines) {
    // Lines are only ever appended: add the new ones, keep the rest.
    const bool appended =
        lines.size() >= lines_.size() && lines.mid(0, lines_.size()) == lines_ && !lines_.isEmpty();
    // Going from [a, b] to [a, b, c] adds only c; a changed or shorter list is rebuilt. An empty
    // old list also rebuilds, because the placeholder label has to go.
    if (!appended) {
        // takeAt() hands over the layout item, and deleting that does not delete its widget, so
        // both are deleted. For the stretch, widget() is null and the delete does nothing.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (lines.isEmpty()) {
            auto* empty = new ui::PlainLabel(QStringLiteral("No messages yet"), list_);
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(QStringLiteral("color: #78909C;"));
            rows_->addWidget(empty, 1);
        } else {
            // The stretch above the bubbles pushes a short conversation to the bottom.
            rows_->addStretch();
            for (const CallChatLine& line : lines) rows_->addWidget(bubble(line));
        }
    } else {
        for (qsizetype i = lines_.size(); i < lines.size(); ++i) rows_->addWidget(bubble(lines[i]));
    }
    // Stored after the loop above, which needs the old size as its starting index.
    lines_ = lines;
    // Deferred to the event loop so the layout can take in the new rows first; read now, the
    // maximum could still be the old one.
    QTimer::singleShot(0, this, [this] {
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    });
}
