/*
 * Builds the two bars of the home screen, the normal one and the one for searching, with the same
 * height and colours. Both take their colours from HomeBarColors::current(): the background is
 * read at each paint, while buttons and text are coloured by applyColors(), which runs at
 * construction and again on a palette change. The bars handle no clicks themselves; their owner
 * reaches the buttons and the field through the accessors.
 */
#include "features/home/home_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "theme/app_theme.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/app_logo.h"

// Reads the theme at each call and keeps nothing, so a caller that stores the result must ask
// again after a theme change.
HomeBarColors HomeBarColors::current() {
    const ThemeColors& c = AppTheme::current().colors;
    return {c.appBarBackground, c.appBarForeground};
}

HomeAppBar::HomeAppBar(QWidget* parent)
    : QWidget(parent),
      announcements_(
          new ui::IconButton(ui::Glyph::Megaphone, QStringLiteral("Announcements"), this)),
      search_(new ui::IconButton(ui::Glyph::Search, QStringLiteral("Search"), this)),
      menu_(new ui::IconButton(ui::Glyph::MoreVert, QString(), this)) {
    setObjectName(QStringLiteral("home_app_bar"));
    setFixedHeight(kHeight);
    announcements_->setObjectName(QStringLiteral("home_announcements"));
    announcements_->setIconScale(0.6);  // home draws its glyphs a little larger
    search_->setObjectName(QStringLiteral("home_search"));
    search_->setIconScale(0.6);  // home draws its glyphs a little larger
    menu_->setObjectName(QStringLiteral("home_menu"));
    menu_->setIconScale(0.6);  // home draws its glyphs a little larger
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(0);
    row->addWidget(new AppLogo(32, false, this));
    row->addSpacing(10);
    auto* title = new ui::PlainLabel(QStringLiteral("Zelqo"), this);
    title->setObjectName(QStringLiteral("home_title"));
    QFont font = ui::Style::font(20, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    title->setFont(font);
    row->addWidget(title);
    // Takes up the spare width, which pushes the three buttons to the right edge.
    row->addStretch(1);
    row->addWidget(announcements_);
    row->addWidget(search_);
    row->addWidget(menu_);
    // Must come after the title has its object name, because applyColors() looks it up by that
    // name.
    applyColors();
}

void HomeAppBar::applyColors() {
    const HomeBarColors colors = HomeBarColors::current();
    for (ui::IconButton* b : {announcements_, search_, menu_}) b->setColor(colors.foreground);
    // The title is not kept as a member. If its object name changes here or in the constructor
    // alone, the lookup finds nothing and the title silently keeps its old colour.
    if (auto* title = findChild<QLabel*>(QStringLiteral("home_title"))) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, colors.foreground);
        // The palette is set on the label and not on the bar, so the bar's own changeEvent() is
        // not triggered again from here.
        title->setPalette(palette);
    }
}

void HomeAppBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change is taken as the sign that the theme changed; the button and title colours
    // are stored in those widgets and would otherwise stay as they were.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void HomeAppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled by hand because the bar's colour comes from the theme and not from the widget's
    // palette.
    p.fillRect(rect(), HomeBarColors::current().background);
}

HomeSearchBar::HomeSearchBar(QWidget* parent)
    : QWidget(parent),
      back_(new ui::IconButton(ui::Glyph::Back, QStringLiteral("Back"), this)),
      field_(new QLineEdit(this)),
      clear_(new ui::IconButton(ui::Glyph::Close, QStringLiteral("Clear"), this)) {
    setObjectName(QStringLiteral("home_search_bar"));
    // Sharing the height of the normal bar means the content below does not move when one replaces
    // the other.
    setFixedHeight(HomeAppBar::kHeight);
    back_->setObjectName(QStringLiteral("search_back"));
    back_->setIconScale(0.6);  // home draws its glyphs a little larger
    clear_->setObjectName(QStringLiteral("search_clear"));
    clear_->setIconScale(0.6);  // home draws its glyphs a little larger
    field_->setObjectName(QStringLiteral("search_field"));
    field_->setPlaceholderText(QStringLiteral("Search chats, groups, @username"));
    field_->setFont(ui::Style::font(17, QFont::Medium));
    field_->setFrame(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 6, 0);
    row->setSpacing(0);
    row->addWidget(back_);
    // The field has the only stretch factor, so it takes the width that the buttons leave,
    // including that of the cross while it is hidden.
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    // The field starts empty, so there is nothing to clear yet.
    clear_->hide();
    applyColors();
}

// The bar does not watch the field by itself; whoever follows the query has to call this when it
// becomes empty or stops being so.
void HomeSearchBar::setQueryEmpty(bool empty) {
    clear_->setVisible(!empty);
}

void HomeSearchBar::applyColors() {
    const HomeBarColors colors = HomeBarColors::current();
    back_->setColor(colors.foreground);
    clear_->setColor(colors.foreground);
    QColor hint = colors.foreground;
    // The placeholder uses the text colour at 70 percent opacity, so it reads as a hint and not as
    // typed text.
    hint.setAlphaF(0.7);
    // The application's field style (border, fill, padding) does not belong in a bar.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0 4px;"
                       " color: %1; selection-background-color: rgba(255,255,255,80); }")
            .arg(colors.foreground.name()));
    // The style sheet above names no placeholder colour, so it is handed over in the palette. Text
    // is set to the same foreground as in the sheet to keep the two in step.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, hint);
    palette.setColor(QPalette::Text, colors.foreground);
    field_->setPalette(palette);
}

void HomeSearchBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Rebuilds the style sheet as well as the colours, since the foreground is written into its
    // text.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void HomeSearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), HomeBarColors::current().background);
}
