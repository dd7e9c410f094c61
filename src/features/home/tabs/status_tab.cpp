#include "features/home/tabs/status_tab.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/clock.h"
#include "features/home/home_services.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/row_painting.h"
#include "features/home/tabs/status_row.h"
#include "features/home/tabs/user_lookups.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/style.h"

namespace {

QColor seenGrey() {
    return QColor(0xBD, 0xBD, 0xBD);
}

}  // namespace

StatusTab::StatusTab(OpenViewer openViewer, OpenCompose openCompose, QWidget* parent)
    : QWidget(parent),
      state_(new StatusTabState(HomeServices::instance(), this)),
      openViewer_(std::move(openViewer)),
      openCompose_(std::move(openCompose)),
      stack_(new QStackedWidget(this)),
      waiting_(centredSpinner(stack_)),
      errorLabel_(new ui::PlainLabel(stack_)) {
    setObjectName(QStringLiteral("status_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);

    errorLabel_->setObjectName(QStringLiteral("status_error"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMargin(24);
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, ui::Style::current().danger);
    errorLabel_->setPalette(red);

    const ui::ScrollColumn scroll = ui::ScrollColumn::make(stack_, QMargins(0, 8, 0, 96), 0);
    scroll.area->setObjectName(QStringLiteral("status_scroll"));
    QWidget* content = scroll.content;
    QVBoxLayout* list = scroll.column;
    list_ = list;

    mine_ = new StatusRow(content);
    mine_->setObjectName(QStringLiteral("my_status"));
    mine_->setTitle(QStringLiteral("My status"));
    mine_->setPlusBadge(true);
    auto* camera = new ui::IconButton(ui::Glyph::Camera, QStringLiteral("Take a photo"));
    camera->setObjectName(QStringLiteral("status_camera"));
    camera->setIconScale(0.6);  // home draws its glyphs a little larger
    camera->setColor(row_painting::brand());
    auto* pencil = new ui::IconButton(ui::Glyph::Pencil, QStringLiteral("Write a status"));
    pencil->setObjectName(QStringLiteral("status_pencil"));
    pencil->setIconScale(0.6);  // home draws its glyphs a little larger
    pencil->setColor(row_painting::brand());
    mine_->addTrailing(camera);
    mine_->addTrailing(pencil);
    connect(camera, &QAbstractButton::clicked, this, [this] {
        if (openCompose_) openCompose_(this, true);
    });
    connect(pencil, &QAbstractButton::clicked, this, [this] {
        if (openCompose_) openCompose_(this, false);
    });
    connect(mine_, &QAbstractButton::clicked, this, &StatusTab::tapMyStatus);
    list->addWidget(mine_);

    heading_ = new ui::PlainLabel(QStringLiteral("Recent updates"), content);
    heading_->setObjectName(QStringLiteral("status_heading"));
    heading_->setFont(ui::Style::font(13, QFont::DemiBold));
    heading_->setForegroundRole(QPalette::PlaceholderText);
    heading_->setContentsMargins(20, 16, 20, 6);
    list->addWidget(heading_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    list->addLayout(rows_);
    hint_ = new ui::PlainLabel(StatusTexts::emptyHint(), content);
    hint_->setObjectName(QStringLiteral("status_hint"));
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setContentsMargins(40, 32, 40, 0);
    list->addWidget(hint_);
    list->addStretch(1);

    stack_->addWidget(waiting_);
    stack_->addWidget(errorLabel_);
    stack_->addWidget(scroll.area);
    stack_->setCurrentWidget(waiting_);

    connect(state_, &StatusTabState::authorChanged, this, &StatusTab::syncAuthorRow);
    connect(state_, &StatusTabState::myAvatarChanged, this,
            [this] { mine_->setAvatarUrl(state_->myAvatarUrl()); });
    connect(state_, &StatusTabState::statusesChanged, this, &StatusTab::onStatuses);
    state_->start();
}

void StatusTab::setBottomInset(int pixels) {
    list_->setContentsMargins(0, 8, 0, std::max(0, pixels));
}

StatusTab::View StatusTab::view() const {
    if (!state_->error().isEmpty()) return View::Error;
    return state_->delivered() ? View::List : View::Waiting;
}

QString StatusTab::errorText() const {
    return errorLabel_->text();
}

void StatusTab::onStatuses() {
    if (!state_->error().isEmpty()) {
        errorLabel_->setText(StatusTexts::errorText(state_->error()));
        stack_->setCurrentWidget(errorLabel_);
        return;
    }
    const StatusTexts::Groups& groups = state_->groups();
    const int mine = int(groups.mine.size());
    mine_->setRing(mine > 0 ? std::optional<QColor>(row_painting::brand()) : std::nullopt);
    mine_->setSubtitle(StatusTexts::myStatusSubtitle(mine));

    QStringList order;
    for (const StatusGroup& g : groups.others) order.append(g.authorId);
    for (auto it = rowByAuthor_.begin(); it != rowByAuthor_.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        rows_->removeWidget(it.value());
        it.value()->deleteLater();
        it = rowByAuthor_.erase(it);
    }
    for (int i = 0; i < order.size(); ++i) {
        const QString& author = order[i];
        StatusRow* row = rowByAuthor_.value(author);
        if (!row) {
            row = new StatusRow(rows_->parentWidget());
            row->setObjectName(QStringLiteral("status_row"));
            connect(row, &QAbstractButton::clicked, this, [this, author] { tapAuthor(author); });
            rowByAuthor_.insert(author, row);
            rows_->insertWidget(i, row);
        } else if (rows_->indexOf(row) != i) {
            rows_->removeWidget(row);
            rows_->insertWidget(i, row);
        }
        syncAuthorRow(author);
    }
    order_ = order;
    heading_->setVisible(!groups.others.isEmpty());
    hint_->setVisible(groups.others.isEmpty() && groups.mine.isEmpty());
    stack_->setCurrentIndex(2);
}

void StatusTab::syncAuthorRow(const QString& authorId) {
    StatusRow* row = rowByAuthor_.value(authorId);
    if (!row) return;
    const StatusGroup* group = state_->groupOf(authorId);
    if (!group) return;
    const std::optional<FsUser> author = state_->authors().user(authorId);
    row->setTitle(StatusTexts::authorTitle(author));
    row->setAvatarUrl(author ? author->avatarUrl.value_or(QString()) : QString());
    row->setRing(StatusTexts::allViewedByMe(group->stories, state_->me()) ? seenGrey()
                                                                          : row_painting::brand());
    row->setSubtitle(
        StatusTexts::relative(group->stories.last().createdAt, base::Clock::instance().now()));
}

QList<StatusRow*> StatusTab::authorRows() const {
    QList<StatusRow*> out;
    for (const QString& author : order_) out.append(rowByAuthor_.value(author));
    return out;
}

bool StatusTab::showsRecentHeading() const {
    return !heading_->isHidden();
}

bool StatusTab::showsHint() const {
    return !hint_->isHidden();
}

void StatusTab::tapMyStatus() {
    const QList<FsStatus>& mine = state_->groups().mine;
    if (mine.isEmpty()) {
        if (openCompose_) openCompose_(this, false);
        return;
    }
    if (openViewer_) openViewer_(this, mine, state_->me().value_or(QString()));
}

void StatusTab::tapAuthor(const QString& authorId) {
    const StatusGroup* group = state_->groupOf(authorId);
    if (group && openViewer_) openViewer_(this, group->stories, authorId);
}
