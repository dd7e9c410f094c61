/*
 * Shows a logo, the name and one line of text in the middle of an otherwise empty pane. The
 * constructor builds the column and leaves the text line blank; a caller picks a line with
 * textForTab() and passes it to setText(). The background is painted here and not by a style.
 */
#include "features/home/detail_placeholder.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/app_logo.h"

DetailPlaceholder::DetailPlaceholder(QWidget* parent)
    : QWidget(parent), text_(new ui::PlainLabel(this)) {
    setObjectName(QStringLiteral("detail_placeholder"));
    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end have the same factor, so they share the spare height
    // equally and keep the group centred at any pane height.
    column->addStretch(1);
    column->addWidget(new AppLogo(80, false, this), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* name = new ui::PlainLabel(QStringLiteral("Zelqo"), this);
    name->setFont(ui::Style::font(20, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    QPalette green = name->palette();
    green.setColor(QPalette::WindowText, ui::Style::current().brand);
    name->setPalette(green);
    column->addWidget(name);
    column->addSpacing(6);
    text_->setObjectName(QStringLiteral("detail_placeholder_text"));
    text_->setFont(ui::Style::font(14));
    text_->setAlignment(Qt::AlignCenter);
    // Lets a long line break in a narrow pane instead of forcing the pane wider.
    text_->setWordWrap(true);
    QPalette grey = text_->palette();
    QColor secondary(0x66, 0x77, 0x81);
    secondary.setAlphaF(0.9);
    grey.setColor(QPalette::WindowText, secondary);
    text_->setPalette(grey);
    column->addWidget(text_);
    column->addStretch(1);
}

void DetailPlaceholder::setText(const QString& text) {
    text_->setText(text);
}

QString DetailPlaceholder::text() const {
    return text_->text();
}

// For example, 0 gives the chat line, while 1 falls to the default and clears the text when it is
// passed on.
QString DetailPlaceholder::textForTab(int tab) {
    switch (tab) {
        case 0:
            return QStringLiteral("Pick a chat from the left to start messaging.");
        case 2:
            return QStringLiteral("Select a call to see the contact and call back.");
        case 3:
            return QStringLiteral("Select a meeting to see details and join.");
        default:
            return {};
    }
}

void DetailPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A dark palette uses its own window colour; a light one gets this fixed off-white.
    p.fillRect(rect(), ui::Style::isDark(palette()) ? palette().color(QPalette::Window)
                                                    : QColor(0xF7, 0xF8, 0xF8));
}
