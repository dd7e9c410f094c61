/*
 * Shows either the list of starred messages or a placeholder, and opens the chat of a tapped row.
 * The state object holds the data: each changed() runs sync(), which pulls the rows afresh and
 * switches between the two views.
 */
#include "features/chat/starred_messages_screen.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/starred_messages_state.h"
#include "features/chat/widgets/starred_list_view.h"
#include "ui/app_bar.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// An amber star on a pale yellow rounded square.
class StarTile final : public QWidget {
public:
    explicit StarTile(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF4, 0xCC));
        p.drawRoundedRect(rect(), 24, 24);
        // The 48-pixel star with 24 on either side fills the 96-pixel tile exactly, so it sits in
        // the centre.
        ui::Glyphs::paint(p, ui::Glyph::Star, QRectF(24, 24, 48, 48), QColor(0xFF, 0xB3, 0x00));
    }
};

// The equal stretches at the top and bottom keep the content vertically centred at whatever height
// the page has.
QWidget* makeEmptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("starred_empty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    column->addWidget(new StarTile(box), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* heading = new ui::PlainLabel(QStringLiteral("No starred messages yet"), box);
    heading->setFont(ui::Style::font(18, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* hint =
        new ui::PlainLabel(QStringLiteral("Long-press any message in a chat and tap \"Star\" to "
                                          "keep it here for quick access later."),
                           box);
    hint->setFont(ui::Style::font(14));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint);
    column->addStretch(1);
    return box;
}

}  // namespace

StarredMessagesScreen::StarredMessagesScreen(QWidget* parent)
    : QWidget(parent),
      state_(new StarredMessagesState(this)),
      bar_(new ui::AppBar(QStringLiteral("Starred messages"), this)),
      empty_(makeEmptyState(this)),
      list_(new StarredListView(this)) {
    setObjectName(QStringLiteral("starred_messages_screen"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    // Both views carry the same stretch, and since sync() hides one of them, the visible one gets
    // all the space under the bar.
    column->addWidget(empty_, 1);
    column->addWidget(list_, 1);
    connect(state_, &StarredMessagesState::changed, this, &StarredMessagesScreen::sync);
    // The row already holds the chat's label, so the conversation gets its title without another
    // lookup here.
    connect(list_, &StarredListView::activated, this, [this](const StarredRowValue& row) {
        ChatRouteArgs args;
        args.chatId = row.message.chatId;
        args.title = row.chatLabel;
        args.subtitle = QString();
        // The conversation opens at the message, however far back it is.
        args.messageId = row.message.id;
        (void)ui::Navigator::require(this).push(route_paths::kChat, args.toExtra());
    });
    // Run once by hand so that just one of the two views shows before any data arrives: without
    // rows that is the placeholder. The state starts last, when changed() is already connected, so
    // no update is missed.
    sync();
    state_->start();
}

void StarredMessagesScreen::sync() {
    // One copy of the rows serves both the visibility and the list, so the two cannot disagree.
    const QList<StarredRowValue> rows = state_->rows();
    empty_->setVisible(rows.isEmpty());
    list_->setVisible(!rows.isEmpty());
    list_->setRows(rows);
}
