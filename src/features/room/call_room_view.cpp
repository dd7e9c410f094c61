#include "features/room/call_room_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "media_room/views/video_view.h"
#include "ui/button.h"

namespace {

QWidget* tileWidget(const CallTile& tile, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("background: #263238; border-radius: 8px;"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(4, 4, 4, 4);
    if (tile.video) {
        auto* view = new media_room::VideoView(box);
        view->setTrack(tile.video);
        stack->addWidget(view, 1);
    } else {
        auto* initial = new QLabel(tile.name.left(1).toUpper(), box);
        initial->setAlignment(Qt::AlignCenter);
        initial->setStyleSheet(QStringLiteral("color: white; font-size: 40px; background: transparent;"));
        stack->addWidget(initial, 1);
    }
    QString caption = tile.mine ? QStringLiteral("You") : tile.name;
    if (tile.micMuted) caption += QStringLiteral(" · muted");
    auto* name = new QLabel(caption, box);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    stack->addWidget(name);
    return box;
}

}  // namespace

CallRoomView::CallRoomView(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      status_(new QLabel(this)),
      body_(new QWidget(this)),
      pages_(new QStackedLayout(body_)),
      grid_(new QWidget(body_)),
      tiles_(new QGridLayout(grid_)),
      failure_(new QWidget(body_)),
      failureText_(new QLabel(failure_)),
      bar_(new QWidget(this)),
      barLayout_(new QHBoxLayout(bar_)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("CallRoomView { background: #101518; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title_->setFont(big);
    title_->setStyleSheet(QStringLiteral("color: white;"));
    status_->setStyleSheet(QStringLiteral("color: #B0BEC5;"));
    column->addWidget(title_);
    column->addWidget(status_);
    column->addWidget(body_, 1);

    tiles_->setSpacing(8);
    pages_->addWidget(grid_);
    auto* failureColumn = new QVBoxLayout(failure_);
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setStyleSheet(QStringLiteral("color: white;"));
    failureColumn->addStretch();
    failureColumn->addWidget(failureText_);
    auto* closeButton = new ui::Button(QStringLiteral("Close"), ui::Button::Kind::Filled, failure_);
    connect(closeButton, &QAbstractButton::clicked, this, &CallRoomView::hangUpClicked);
    failureColumn->addWidget(closeButton, 0, Qt::AlignCenter);
    failureColumn->addStretch();
    pages_->addWidget(failure_);

    barLayout_->setContentsMargins(0, 8, 0, 0);
    barLayout_->addStretch();
    addControl(QStringLiteral("mute"), &CallRoomView::muteClicked);
    addControl(QStringLiteral("video"), &CallRoomView::videoClicked);
    addControl(QStringLiteral("speaker"), &CallRoomView::speakerClicked);
    addControl(QStringLiteral("flip"), &CallRoomView::flipClicked);
    addControl(QStringLiteral("share"), &CallRoomView::screenShareClicked);
    addControl(QStringLiteral("chat"), &CallRoomView::chatClicked);
    addControl(QStringLiteral("react"), &CallRoomView::reactClicked);
    addControl(QStringLiteral("whiteboard"), &CallRoomView::whiteboardClicked);
    addControl(QStringLiteral("hand"), &CallRoomView::handClicked);
    addControl(QStringLiteral("add"), &CallRoomView::addClicked);
    ui::Button* end = addControl(QStringLiteral("end"), &CallRoomView::hangUpClicked);
    end->setKind(ui::Button::Kind::Filled);
    end->setDestructive(true);
    end->setText(QStringLiteral("Leave"));
    barLayout_->addStretch();
    column->addWidget(bar_);
    setModel({});
}

ui::Button* CallRoomView::addControl(const QString& name, void (CallRoomView::*signal)()) {
    auto* button = new ui::Button(name, ui::Button::Kind::Tonal, bar_);
    connect(button, &QAbstractButton::clicked, this, signal);
    barLayout_->addWidget(button);
    controls_.insert(name, button);
    return button;
}

void CallRoomView::setBoard(QWidget* board) {
    board_ = board;
    board->setParent(body_);
    pages_->addWidget(board);
    setModel(model_);
}

void CallRoomView::setModel(const CallRoomViewModel& model) {
    if (model == model_ && !first_) return;
    const bool tilesChanged = first_ || model.tiles != model_.tiles;
    first_ = false;
    model_ = model;
    title_->setText(model.title);
    status_->setText(model.error ? QStringLiteral("Couldn't join") : model.status);
    if (tilesChanged) rebuildTiles();

    if (model.error) {
        failureText_->setText(QStringLiteral("Couldn't join the call.\n") + *model.error);
        pages_->setCurrentWidget(failure_);
    } else if (model.whiteboardOpen && board_) {
        pages_->setCurrentWidget(board_);
    } else {
        pages_->setCurrentWidget(grid_);
    }
    bar_->setVisible(!model.error);

    const bool joined = !model.connecting && !model.error;
    const auto set = [this, joined](const QString& name, const QString& text, bool visible, bool enabled = true) {
        ui::Button* b = controls_.value(name);
        b->setText(text);
        b->setVisible(visible);
        b->setEnabled(joined && enabled);
    };
    set(QStringLiteral("mute"), model.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), true, model.canPublish);
    set(QStringLiteral("video"), model.cameraOn ? QStringLiteral("Stop video") : QStringLiteral("Start video"), true,
        model.canPublish);
    set(QStringLiteral("speaker"), model.speakerOn ? QStringLiteral("Speaker on") : QStringLiteral("Speaker off"), true);
    set(QStringLiteral("flip"), QStringLiteral("Flip"), model.cameraOn);
    set(QStringLiteral("share"), model.screenSharing ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"),
        true, model.canPublish);
    set(QStringLiteral("chat"),
        model.unreadChat > 0 ? QStringLiteral("Chat (%1)").arg(model.unreadChat) : QStringLiteral("Chat"), true);
    set(QStringLiteral("react"), QStringLiteral("React"), true);
    set(QStringLiteral("whiteboard"), model.whiteboardOpen ? QStringLiteral("Close board") : QStringLiteral("Whiteboard"),
        true, model.canPublish);
    set(QStringLiteral("hand"), model.handRaised ? QStringLiteral("Lower hand") : QStringLiteral("Raise hand"),
        model.isMeeting);
    set(QStringLiteral("add"), QStringLiteral("Add"), !model.isMeeting);
    controls_.value(QStringLiteral("end"))->setEnabled(true);
}

void CallRoomView::rebuildTiles() {
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int count = int(model_.tiles.size());
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    for (int i = 0; i < count; ++i) tiles_->addWidget(tileWidget(model_.tiles[i], grid_), i / columns, i % columns);
}
