#include "features/chat/widgets/chat_header.h"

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
#include "ui/style.h"

namespace {

// The page of the navigator that holds `widget`.
QWidget* pageOf(QWidget* widget, ui::Navigator* nav) {
    QWidget* w = widget;
    while (w && w->parentWidget() != nav) w = w->parentWidget();
    return w;
}

}  // namespace

ChatHeader::ChatHeader(const QString& chatId, const QString& myUid, const QString& subtitle,
                       QWidget* parent)
    : QWidget(parent),
      back_(new ui::IconButton(ui::Glyph::Back, this)),
      avatar_(new ChatHeaderAvatar(chatId, myUid, this)),
      titleBox_(new QWidget(this)),
      title_(new QLabel(titleBox_)),
      subtitle_(new SubtitleLine(chatId, subtitle, titleBox_)),
      menu_(new ui::IconButton(ui::Glyph::More, this)),
      popup_(new QMenu(this)) {
    setObjectName(QStringLiteral("chat_header"));
    setFixedHeight(kHeight);
    back_->setToolTip(QStringLiteral("Back"));
    menu_->setToolTip(QStringLiteral("More options"));
    title_->setObjectName(QStringLiteral("chat_title"));
    title_->setFont(ChatFonts::font(16.5, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);
    titleBox_->setCursor(Qt::PointingHandCursor);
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
    row->addWidget(menu_);

    popup_->addAction(QStringLiteral("Wallpaper"), this, &ChatHeader::wallpaperRequested);
    popup_->addAction(QStringLiteral("Media, links & docs"), this, &ChatHeader::mediaRequested);
    connect(menu_, &QAbstractButton::clicked, this, [this] {
        popup_->popup(menu_->mapToGlobal(
            QPoint(menu_->width() - popup_->sizeHint().width(), menu_->height())));
    });
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->pop();
    });
    applyColours();
}

void ChatHeader::setTitle(const QString& title) {
    title_->setText(title);
}

QString ChatHeader::title() const {
    return title_->text();
}

void ChatHeader::setKind(bool group, bool self) {
    avatar_->setKind(group, self);
}

void ChatHeader::setLastSeen(std::optional<base::DateTime> lastSeen) {
    subtitle_->setLastSeen(lastSeen);
}

void ChatHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).header);
}

void ChatHeader::showEvent(QShowEvent* event) {
    syncBack();
    QWidget::showEvent(event);
}

void ChatHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

bool ChatHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleBox_ && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit titleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatHeader::applyColours() {
    const bool dark = ui::Style::isDark(palette());
    const QColor fg = ChatPalette::forTheme(dark).onHeader;
    back_->setColor(fg);
    menu_->setColor(fg);
    ChatPalette::setTextColour(title_, fg);
    QColor soft = fg;
    soft.setAlphaF(0.8f);
    ChatPalette::setTextColour(subtitle_, soft);
}

void ChatHeader::syncBack() {
    ui::Navigator* nav = ui::Navigator::of(this);
    QWidget* page = nav ? pageOf(this, nav) : nullptr;
    back_->setVisible(nav && page && nav->pageAt(0) != page);
}
