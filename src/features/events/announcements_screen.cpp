/*
 * Builds a stack of three pages, a spinner, an empty notice and a scrolling list, and shows the
 * one that fits the state's view. The state object is created here as a child and started once the
 * pages stand. Each of its changed signals runs sync(), which builds all cards anew from the
 * state's current list.
 */
#include "features/events/announcements_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/events/outside_link.h"
#include "features/home/tabs/empty_state.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/date_format.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/style.h"

AnnouncementsScreen::AnnouncementsScreen(QWidget* parent)
    : QWidget(parent), state_(new AnnouncementsState(this)) {
    setObjectName(QStringLiteral("announcements_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(QStringLiteral("Announcements"), this));
    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    spinner_ = centredSpinner(body_);
    auto* empty = new EmptyState({ui::Glyph::Megaphone, std::nullopt, false, 56}, body_);
    empty->setObjectName(QStringLiteral("announcements_empty"));
    empty->setTexts(QStringLiteral("No announcements"), QString());
    empty_ = empty;

    const ui::ScrollColumn scroll = ui::ScrollColumn::make(body_, QMargins(16, 16, 16, 16), 10);
    list_ = scroll.column;
    listPage_ = scroll.area;

    // The first widget added to a QStackedWidget becomes the current one, so the spinner shows
    // until a result arrives.
    body_->addWidget(spinner_);
    body_->addWidget(empty_);
    body_->addWidget(listPage_);

    connect(state_, &AnnouncementsState::changed, this, &AnnouncementsScreen::sync);
    // Comes last so that a list delivered during start() finds the connection made and list_ set.
    state_->start();
}

void AnnouncementsScreen::sync() {
    if (view() == View::Waiting) return;
    ui::clearLayout(list_);
    for (const FsAnnouncement& a : announcements()) list_->addWidget(card(a));
    // Added after each rebuild, behind the last card: it takes the spare height, so a few cards
    // keep to the top and don't spread out.
    list_->addStretch(1);
    body_->setCurrentWidget(view() == View::Empty ? empty_ : listPage_);
}

QWidget* AnnouncementsScreen::card(const FsAnnouncement& a) {
    auto* card = new QFrame(list_->parentWidget());
    card->setObjectName(QStringLiteral("announcement_card"));
    // The selector names the card because QLabel is a QFrame too: a rule for QFrame would outline
    // the labels inside as well. HexArgb keeps the divider's alpha, which a plain name() drops.
    card->setStyleSheet(
        QStringLiteral("#announcement_card { border: 1px solid %1; border-radius: 12px; }")
            .arg(ui::Style::divider(palette()).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 8);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new ui::GlyphView(ui::Glyph::Megaphone, 22, AppTheme::brand(), card));
    auto* title = new ui::PlainLabel(a.title, card);
    title->setFont(ui::Style::font(15, QFont::Bold));
    title->setWordWrap(true);
    top->addWidget(title, 1);
    column->addLayout(top);
    auto* body = new ui::PlainLabel(a.body, card);
    body->setWordWrap(true);
    body->setFont(ui::Style::font(14));
    column->addWidget(body);
    auto* bottom = new QHBoxLayout;
    auto* date = new ui::PlainLabel(ui::DateFormat::format(a.createdAt, u"MMM d, yyyy"), card);
    date->setFont(ui::Style::font(12));
    QPalette grey = date->palette();
    grey.setColor(QPalette::WindowText, ui::Style::secondaryText(palette()));
    date->setPalette(grey);
    bottom->addWidget(date, 1);
    // A missing link and an empty one both leave the button out, and the date then has the row to
    // itself.
    if (a.link && !a.link->isEmpty()) {
        auto* open = new ui::Button(QStringLiteral("Open link"), ui::Button::Kind::Text, card);
        open->setObjectName(QStringLiteral("open_link"));
        // Copied for the handler, since the announcement belongs to the state's list, which the
        // next result replaces.
        const QString link = *a.link;
        connect(open, &QAbstractButton::clicked, this, [link] {
            base::runDetached(OutsideLink::open(link, true), QStringLiteral("[events] open link "));
        });
        bottom->addWidget(open);
    }
    column->addLayout(bottom);
    return card;
}
