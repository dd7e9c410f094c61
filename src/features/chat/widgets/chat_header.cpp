/*
 * Lays out the conversation's top bar and turns clicks into signals; the back button alone acts
 * directly, by popping the navigator. The setters store flags or pass values on to the title,
 * subtitle and avatar. The group and add-members flags have no visible effect until the menu is
 * next rebuilt, while call buttons and cursor change at once. Colours are taken from the palette
 * at construction and again on each palette change, and the back button is worked out at each
 * show.
 */
#include "features/chat/widgets/chat_header.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/chat_header_avatar.h"
#include "features/chat/widgets/subtitle_line.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// The page of the navigator that holds `widget`.
QWidget* pageOf(QWidget* widget, ui::Navigator* nav) {
    // Climbs the parents until it reaches the direct child of `nav`; the result is null when
    // `widget` is not inside `nav`.
    QWidget* w = widget;
    while (w && w->parentWidget() != nav) w = w->parentWidget();
    return w;
}

}  // namespace

ChatHeader::ChatHeader(const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      back_(new ui::IconButton(ui::Glyph::Back, this)),
      avatar_(new ChatHeaderAvatar(this)),
      titleBox_(new QWidget(this)),
      title_(new ui::PlainLabel(titleBox_)),
      subtitle_(new SubtitleLine(subtitle, titleBox_)),
      search_(new ui::IconButton(ui::Glyph::Search, this)),
      video_(new ui::IconButton(ui::Glyph::Videocam, this)),
      call_(new ui::IconButton(ui::Glyph::Phone, this)),
      menu_(new ui::IconButton(ui::Glyph::More, this)),
      popup_(new QMenu(this)) {
    setObjectName(QStringLiteral("chat_header"));
    setFixedHeight(kHeight);
    back_->setToolTip(QStringLiteral("Back"));
    menu_->setToolTip(QStringLiteral("More options"));
    search_->setToolTip(QStringLiteral("Search messages"));
    video_->setToolTip(QStringLiteral("Video call"));
    call_->setToolTip(QStringLiteral("Voice call"));
    // The call buttons stay hidden until setKind reports a known direct chat.
    video_->hide();
    call_->hide();
    title_->setObjectName(QStringLiteral("chat_title"));
    title_->setFont(ChatFonts::font(16.5, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);
    titleBox_->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter watches the box and makes a click of
    // the mouse release.
    titleBox_->installEventFilter(this);

    auto* column = new QVBoxLayout(titleBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(back_);
    row->addWidget(avatar_);
    row->addWidget(titleBox_, 1);
    row->addWidget(search_);
    row->addWidget(video_);
    row->addWidget(call_);
    row->addWidget(menu_);

    rebuildMenu();
    connect(search_, &QAbstractButton::clicked, this, &ChatHeader::searchRequested);
    connect(video_, &QAbstractButton::clicked, this, [this] { emit callRequested(true); });
    connect(call_, &QAbstractButton::clicked, this, [this] { emit callRequested(false); });
    connect(menu_, &QAbstractButton::clicked, this, [this] {
        // The entries must be current before the popup is measured, since its width depends on
        // them.
        rebuildMenu();
        // Lines up the right edges of menu and button: with a button 40 wide and a menu 200 wide,
        // x is -160 from the button's left edge.
        popup_->popup(menu_->mapToGlobal(
            QPoint(menu_->width() - popup_->sizeHint().width(), menu_->height())));
    });
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->pop();
    });
    // A palette change event comes only for later changes, so the first colours are set here.
    applyColours();
}

void ChatHeader::setTitle(const QString& title) {
    ui::setPlainText(title_, title);
}

QString ChatHeader::title() const {
    return title_->text();
}

void ChatHeader::setKind(bool known, bool group, bool self) {
    group_ = group;
    self_ = self;
    // While the type is not known the calls stay off, even with `group` and `self` both false.
    const bool calls = known && !group && !self;
    video_->setVisible(calls);
    call_->setVisible(calls);
    titleBox_->setCursor(self ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ChatHeader::setOffersAddMembers(bool offered) {
    // Read by rebuildMenu, and there only for a group.
    addMembers_ = offered;
}

void ChatHeader::setTyping(bool typing) {
    subtitle_->setTyping(typing);
}

void ChatHeader::setAvatar(const HeaderAvatarValue& avatar) {
    avatar_->setValue(avatar);
}

QMenu* ChatHeader::menu() {
    // The same QMenu is cleared and refilled, so actions kept from an earlier call are no longer
    // valid afterwards.
    rebuildMenu();
    return popup_;
}

QStringList ChatHeader::menuLabels() {
    QStringList out;
    // Undoes the menu escaping, so "Media, links && docs" is returned as "Media, links & docs".
    for (const QAction* action : menu()->actions())
        out.append(QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    return out;
}

void ChatHeader::rebuildMenu() {
    // Clearing deletes the actions the menu owns and their connections with them, so repeated
    // rebuilds do not add up.
    popup_->clear();
    if (group_) {
        popup_->addAction(QStringLiteral("View members"), this, &ChatHeader::membersRequested);
        if (addMembers_)
            popup_->addAction(QStringLiteral("Add members"), this,
                              &ChatHeader::addMembersRequested);
    }
    popup_->addAction(QStringLiteral("Wallpaper"), this, &ChatHeader::wallpaperRequested);
    // "&&" is a plain ampersand in a menu (a single one marks a shortcut).
    popup_->addAction(QStringLiteral("Media, links && docs"), this, &ChatHeader::mediaRequested);
    popup_->addAction(QStringLiteral("Mute notifications"), this, &ChatHeader::muteRequested);
}

void ChatHeader::setLastSeen(std::optional<base::DateTime> lastSeen) {
    subtitle_->setLastSeen(lastSeen);
}

void ChatHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).header);
}

void ChatHeader::showEvent(QShowEvent* event) {
    // The answer depends on the page's place in the navigator, which can differ from what it was
    // at construction, when the header may not be in a page yet.
    syncBack();
    QWidget::showEvent(event);
}

void ChatHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

bool ChatHeader::eventFilter(QObject* watched, QEvent* event) {
    // The release of any mouse button over the title box is consumed, but only the left one emits,
    // and not in a self chat. Other events go on to the base class.
    if (watched == titleBox_ && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !self_)
            emit titleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatHeader::applyColours() {
    const bool dark = ui::Style::isDark(palette());
    const QColor fg = ChatPalette::forTheme(dark).onHeader;
    for (ui::IconButton* button : {back_, search_, video_, call_, menu_}) button->setColor(fg);
    ChatPalette::setTextColour(title_, fg);
    QColor soft = fg;
    // The subtitle uses the title's colour at 80 percent opacity, so it follows the theme with it.
    soft.setAlphaF(0.8f);
    ChatPalette::setTextColour(subtitle_, soft);
}

void ChatHeader::syncBack() {
    ui::Navigator* nav = ui::Navigator::of(this);
    QWidget* page = nav ? pageOf(this, nav) : nullptr;
    // Shown only when the header's page is not the navigator's first; outside a navigator, or on
    // page 0, there is nothing to go back to.
    back_->setVisible(nav && page && nav->pageAt(0) != page);
}
