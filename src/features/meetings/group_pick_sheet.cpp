#include "features/meetings/group_pick_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/firestore/chats_repo.h"
#include "features/home/tabs/empty_state.h"
#include "theme/app_theme.h"
#include "ui/clear_layout.h"
#include "ui/glyph_view.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

GroupPickSheet::GroupPickSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("group_pick_sheet"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 4, 0, 12);
    column_->setSpacing(0);
    QWidget* waiting = centredSpinner(this);
    waiting->setFixedHeight(160);
    column_->addWidget(waiting);
    chatsSub_ = ChatsRepo::instance().watchMyChats().listen(
        [this](const QList<FsChat>& chats) { setChats(chats); },
        [this](std::exception_ptr) { setChats({}); });
}

QString GroupPickSheet::titleOf(const FsChat& chat) {
    return chat.title && !chat.title->isEmpty() ? *chat.title : QStringLiteral("Group");
}

void GroupPickSheet::setChats(const QList<FsChat>& chats) {
    groups_.clear();
    for (const FsChat& c : chats) {
        if (c.type == FsChatType::Group) groups_.append(c);
    }
    ui::clearLayout(column_);
    if (groups_.isEmpty()) {
        auto* none = new ui::PlainLabel(QStringLiteral("You're not in any groups yet."), this);
        none->setObjectName(QStringLiteral("no_groups"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        column_->addWidget(none);
        return;
    }
    auto* heading = new ui::PlainLabel(QStringLiteral("Send link to a group"), this);
    heading->setFont(ui::Style::font(17, QFont::Bold));
    heading->setContentsMargins(20, 4, 20, 8);
    column_->addWidget(heading);
    for (const FsChat& chat : groups_) {
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("group_row"));
        row->setFlat(true);
        row->setMinimumHeight(52);
        row->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; border: none; border-radius: 0; }"
            "QPushButton:hover { background: rgba(128,128,128,30); }"));
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(20, 0, 16, 0);
        line->setSpacing(14);
        line->addWidget(new ui::GlyphView(ui::Glyph::Groups, 24, AppTheme::brand(), row));
        auto* title = new ui::PlainLabel(titleOf(chat), row);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setFont(ui::Style::font(15));
        line->addWidget(title, 1);
        const QString id = chat.id;
        connect(row, &QPushButton::clicked, row,
                [row, id] { ui::Navigator::require(row).pop(id); });
        column_->addWidget(row);
    }
}
