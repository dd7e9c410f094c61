/*
 * Builds a centred column with a file icon, the file's name, a fixed sentence and, if canOpen is
 * set, a button. Everything is decided in the constructor, and the panel keeps no state. It opens
 * nothing itself: the button only emits openRequested, and the owner has to act on it.
 */
#include "features/viewers/unsupported_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kPanelIconSize = 64;
const QColor kGrey(0x75, 0x75, 0x75);
// White at 178 / 255, about 70 percent opacity, so the sentence looks quieter than the name above
// it.
const QColor kOnBlackQuiet(255, 255, 255, 178);

}  // namespace

UnsupportedPanel::UnsupportedPanel(const QString& name, bool canOpen, bool onBlack, QWidget* parent)
    : QWidget(parent) {
    auto* icon = new ui::PlainLabel(this);
    icon->setPixmap(ui::Glyphs::icon(ui::Glyph::File, kGrey, kPanelIconSize)
                        .pixmap(kPanelIconSize, kPanelIconSize));
    auto* title = new ui::PlainLabel(name, this);
    title->setFont(ui::Style::font(16, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* text =
        new ui::PlainLabel(QStringLiteral("This file type can't be previewed here."), this);
    text->setFont(ui::Style::font(14));
    // Draws the sentence in the palette's placeholder colour, while the title keeps the default
    // WindowText. That is why the onBlack branch sets both roles.
    text->setForegroundRole(QPalette::PlaceholderText);
    // Under the program's style sheet a label takes the application's palette, not its
    // parent's: on black, each text carries its own light ink.
    if (onBlack) {
        for (ui::PlainLabel* label : {title, text}) {
            QPalette light = label->palette();
            light.setColor(QPalette::WindowText, Qt::white);
            light.setColor(QPalette::PlaceholderText, kOnBlackQuiet);
            label->setPalette(light);
        }
    }
    text->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(text);
    // Without canOpen no button is created, so openRequested is never emitted.
    if (canOpen) {
        auto* open =
            new ui::Button(QStringLiteral("Open in browser"), ui::Button::Kind::Filled, this);
        open->setIcon(ui::Glyphs::icon(ui::Glyph::OpenInNew, Qt::white, 18));
        connect(open, &QAbstractButton::clicked, this, &UnsupportedPanel::openRequested);
        column->addSpacing(8);
        column->addWidget(open, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}
