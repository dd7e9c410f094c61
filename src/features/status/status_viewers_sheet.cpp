#include "features/status/status_viewers_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/chat/widgets/chat_avatar.h"
#include "features/status/status_viewers_state.h"
#include "theme/app_theme.h"
#include "ui/plain_text.h"

namespace {

constexpr int kViewerAvatar = 40;

QLabel* label(const QString& text, int pixels, QFont::Weight weight, const QString& colour,
              QWidget* parent) {
    auto* l = new ui::PlainLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

}  // namespace

StatusViewersSheet::StatusViewersSheet(QStringList viewers, QWidget* parent)
    : QWidget(parent), state_(new StatusViewersState(std::move(viewers), this)) {
    setObjectName(QStringLiteral("StatusViewersSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#StatusViewersSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    auto* title = label(QStringLiteral("Viewers"), 18, QFont::Bold, QStringLiteral("#111"), this);
    auto* summary = label(state_->summary(), 13, QFont::Normal, QStringLiteral("#777"), this);
    title->setContentsMargins(20, 0, 20, 0);
    summary->setContentsMargins(20, 0, 20, 8);
    column->addWidget(title);
    column->addWidget(summary);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #e6e6e6;"));
    column->addWidget(divider);

    auto* list = new QWidget;
    list->setStyleSheet(QStringLiteral("background: white;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 4, 12, 12);
    rows->setSpacing(0);
    const QColor pale = AppTheme::brand().lighter(185);
    for (const QString& uid : state_->viewers()) {
        if (rows_.contains(uid)) continue;
        auto* line = new QWidget(list);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(8, 8, 8, 8);
        h->setSpacing(12);
        Row row;
        row.avatar = new ChatAvatar(kViewerAvatar, line);
        row.avatar->setIcon(ui::Glyph::Person);
        row.avatar->setColours(pale, AppTheme::brand());
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        row.title = label(QString(), 15, QFont::DemiBold, QStringLiteral("#111"), line);
        row.subtitle = label(QString(), 12, QFont::Normal, QStringLiteral("#777"), line);
        texts->addWidget(row.title);
        texts->addWidget(row.subtitle);
        h->addWidget(row.avatar);
        h->addLayout(texts, 1);
        rows->addWidget(line);
        rows_.insert(uid, row);
        fill(uid);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(state_, &StatusViewersState::userRead, this, &StatusViewersSheet::fill);
    state_->start();
}

void StatusViewersSheet::fill(const QString& uid) {
    const Row row = rows_.value(uid);
    if (!row.title) return;
    ui::setPlainText(row.title, state_->titleOf(uid));
    const QString subtitle = state_->subtitleOf(uid);
    row.subtitle->setText(subtitle);
    row.subtitle->setVisible(!subtitle.isEmpty());
    if (const std::optional<FsUser> user = state_->userOf(uid); user && user->avatarUrl)
        row.avatar->setUrl(*user->avatarUrl);
}
