/*
 * Lays out a centred note from an invisible spacer for the icon and two labels. The layout
 * positions the spacer, and paintEvent() draws the disc and icon at its place on the note itself,
 * so the look is fixed at construction while the texts can change at any time. A separate function
 * builds a page with a centred spinner.
 */
#include "features/home/tabs/empty_state.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

EmptyState::EmptyState(Look look, QWidget* parent)
    : QWidget(parent), look_(look), iconBox_(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(8);
    column->addStretch(1);
    // A disc adds 20 px on each side of the icon: an icon of 40 gives a box of 80.
    const int box = look_.disc ? look_.iconSize + 40 : look_.iconSize;
    iconBox_->setFixedSize(box, box);
    // A layout gives hidden widgets no room, so without an icon the box leaves no gap of its own
    // size.
    iconBox_->setVisible(look_.icon.has_value());
    iconBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(iconBox_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    title_ = new ui::PlainLabel(this);
    title_->setObjectName(QStringLiteral("empty_title"));
    title_->setFont(ui::Style::font(17, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    text_ = new ui::PlainLabel(this);
    text_->setObjectName(QStringLiteral("empty_text"));
    text_->setFont(ui::Style::font(14));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title_);
    column->addWidget(text_);
    // With one part above and two below, the note sits above the middle: 300 spare pixels become
    // 100 over it and 200 under it.
    column->addStretch(2);
}

void EmptyState::setTexts(const QString& title, const QString& text) {
    title_->setText(title);
    // An empty line is hidden, not just blank, so that it takes no height or spacing.
    title_->setVisible(!title.isEmpty());
    text_->setText(text);
    text_->setVisible(!text.isEmpty());
}

QString EmptyState::title() const {
    return title_->text();
}

QString EmptyState::text() const {
    return text_->text();
}

void EmptyState::paintEvent(QPaintEvent*) {
    if (!look_.icon) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is a direct child, so its geometry is already in the coordinates of this painter.
    const QRect box = iconBox_->geometry();
    if (look_.disc) {
        p.setPen(Qt::NoPen);
        p.setBrush(row_painting::paleBrand(palette()));
        p.drawEllipse(box);
    }
    const int s = look_.iconSize;
    const QRectF icon(box.center().x() - s / 2.0 + 0.5, box.center().y() - s / 2.0 + 0.5, s, s);
    ui::Glyphs::paint(p, *look_.icon, icon,
                      look_.iconColor.value_or(ui::Style::secondaryText(palette())));
}

// The page owns its layout and spinner. Without a parent the caller owns the page.
QWidget* centredSpinner(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("spinner_page"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new BusyIndicator(36, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}
