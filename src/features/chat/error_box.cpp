/*
 * Shows a message in the style's danger colour over a rounded, nearly transparent fill of that
 * colour. The label is a child widget, so it is painted after paintEvent() has drawn the box and
 * stays on top of it.
 */
#include "features/chat/error_box.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/plain_text.h"
#include "ui/style.h"

ErrorBox::ErrorBox(const QString& message, QWidget* parent)
    : QWidget(parent), label_(new ui::PlainLabel(message, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    label_->setWordWrap(true);
    label_->setFont(ui::Style::font(13));
    // The label's own palette is copied and one role replaced, which leaves its other colours as
    // they were.
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, ui::Style::current().danger);
    label_->setPalette(p);
    layout->addWidget(label_);
}

QString ErrorBox::text() const {
    return label_->text();
}

void ErrorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::Style::current().danger;
    fill.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 10, 10);
}
