/*
 * Shows the room screen from one CallRoomViewModel. The constructor builds the layers and connects
 * the children's signals to the view's own, so clicks leave as signals and change nothing here.
 * setModel() stores the model, feeds the shown body, hides the other bodies, sets the overlays'
 * visibility and ends in place(), which does geometry and stacking. currentBody() maps the model's
 * body to its widget for both of them, and a resize runs place() alone.
 */
#include "features/room/call_room_view.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "features/room/participant_grid.h"
#include "features/room/presentation_stage.h"
#include "features/room/room_filmstrip.h"
#include "media_room/views/video_view.h"
#include "ui/button.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

using room_layout::Body;

// The top bar spans 12 to 56, so the body, which starts at kBodyTop (64), lies 8 pixels below it,
// and the self-view at 70 sits 6 pixels inside the body.
constexpr int kTopBarY = 12;
constexpr int kTopBarHeight = 44;
constexpr QSize kSelfView(110, 160);
constexpr int kSelfViewTop = 70;
constexpr int kSelfViewRight = 16;

// The fade under the bottom bar, so that its white controls read over any video.
class BottomShade final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Black runs from transparent at the top to alpha 178 of 255 at the bottom, about 89 halfway
    // down.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 178));
        p.fillRect(rect(), fade);
    }
};

// The plain text format keeps words with angle brackets, as an error text may have, from being
// read as markup.
QLabel* whiteLabel(QWidget* parent) {
    auto* l = new ui::PlainLabel(parent);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// Members are initialised in the order the header declares them, so a stage must stay declared
// before the widgets that take it as parent: screenStage_ before shareVideo_, failure_ before
// failureText_. Otherwise an unset pointer would be passed as the parent.
CallRoomView::CallRoomView(QWidget* parent)
    : QWidget(parent),
      shade_(nullptr),
      slides_(new PresentationStage(this)),
      screenStage_(new QWidget(this)),
      shareVideo_(new media_room::VideoView(screenStage_)),
      shareLabel_(new ui::PlainLabel(screenStage_)),
      shareStrip_(new RoomFilmstrip(screenStage_)),
      placeholder_(new RoomPlaceholder(this)),
      speakerStage_(new QWidget(this)),
      spotlight_(new RoomTile(speakerStage_)),
      speakerStrip_(new RoomFilmstrip(speakerStage_)),
      single_(new RoomTile(this)),
      grid_(new ParticipantGrid(this)),
      self_(new RoomTile(this)),
      top_(new RoomTopBar(this)),
      bar_(new RoomControlBar(this)),
      veil_(new QWidget(this)),
      veilText_(nullptr),
      failure_(new QWidget(this)),
      failureText_(whiteLabel(failure_)) {
    setObjectName(QStringLiteral("call_room_view"));
    setAutoFillBackground(true);
    QPalette black = palette();
    // This background shows wherever no layer covers it, such as the strip above the body.
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* share = new QVBoxLayout(screenStage_);
    share->setContentsMargins(0, 0, 0, 0);
    share->setSpacing(0);
    // The stretch of 1 gives the video the height that the strip does not take.
    share->addWidget(shareVideo_, 1);
    share->addWidget(shareStrip_);
    shareLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0,0,0,150); border-radius: 8px; "
                       "padding: 4px 10px; }"));
    shareLabel_->setTextFormat(Qt::PlainText);
    // The label is left out of the layout so that it floats over the video; setModel() therefore
    // has to size and raise it itself.
    shareLabel_->move(12, 12);

    auto* speaker = new QVBoxLayout(speakerStage_);
    speaker->setContentsMargins(0, 0, 0, 0);
    speaker->setSpacing(0);
    speaker->addWidget(spotlight_, 1);
    speaker->addWidget(speakerStrip_);

    // place() only moves the self-view, so its size is fixed here once.
    self_->setFixedSize(kSelfView);

    shade_ = new BottomShade(this);
    // The shade is only paint; mouse events go on to what lies beneath it.
    shade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_->raise();

    veil_->setAttribute(Qt::WA_StyledBackground);
    // A style rule without a selector also reaches the children; the transparent background set by
    // whiteLabel() keeps the text from getting a second dark layer.
    veil_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,138);"));
    auto* veilColumn = new QVBoxLayout(veil_);
    veilColumn->addStretch();
    veilColumn->addWidget(new BusyIndicator(40, veil_), 0, Qt::AlignCenter);
    veilText_ = whiteLabel(veil_);
    veilText_->setText(QStringLiteral("Reconnecting…"));
    veilText_->setAlignment(Qt::AlignCenter);
    veilColumn->addWidget(veilText_);
    veilColumn->addStretch();

    failure_->setAttribute(Qt::WA_StyledBackground);
    failure_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,222);"));
    auto* failureColumn = new QVBoxLayout(failure_);
    failureColumn->addStretch();
    failureColumn->addWidget(new ui::GlyphView(ui::Glyph::ErrorOutline, 48, Qt::white, failure_), 0,
                             Qt::AlignCenter);
    QLabel* heading = whiteLabel(failure_);
    heading->setText(QStringLiteral("Couldn't join call"));
    heading->setFont(ui::Style::font(18, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(heading);
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(failureText_);
    auto* close = new ui::Button(QStringLiteral("Close"), ui::Button::Kind::Filled, failure_);
    connect(close, &QAbstractButton::clicked, this, &CallRoomView::closeFailureClicked);
    failureColumn->addWidget(close, 0, Qt::AlignCenter);
    failureColumn->addStretch();

    // Snack bars rise above the controls rather than covering them.
    ui::SnackBarHost::keepClear(bar_);
    connect(bar_, &RoomControlBar::pressed, this, &CallRoomView::control);
    connect(top_, &RoomTopBar::collapseClicked, this, &CallRoomView::collapseClicked);
    connect(top_, &RoomTopBar::flipClicked, this, &CallRoomView::flipClicked);
    connect(top_, &RoomTopBar::waitingRoomClicked, this, &CallRoomView::waitingRoomClicked);
    connect(top_, &RoomTopBar::hostControlsClicked, this, &CallRoomView::hostControlsClicked);
    connect(slides_, &PresentationStage::pageRequested, this,
            &CallRoomView::presentationPageRequested);
    connect(slides_, &PresentationStage::stopRequested, this,
            &CallRoomView::stopPresentationClicked);
    // The empty model equals model_, and only first_ lets it through, so that visibility and
    // geometry are set from the start.
    setModel({});
}

void CallRoomView::setBoard(QWidget* board) {
    board_ = board;
    board->setParent(this);
    board->stackUnder(self_);
    // The model has not changed, so first_ is needed to get past the equality check. The copy
    // keeps setModel() from being given a reference to the very member it assigns.
    first_ = true;
    setModel(CallRoomViewModel(model_));
}

QWidget* CallRoomView::currentBody() const {
    switch (model_.body) {
        case Body::Presentation:
            return slides_;
        case Body::Whiteboard:
            // Null until setBoard() has been called, which is why the visibility loop and place()
            // test for null.
            return board_;
        case Body::ScreenShare:
            return screenStage_;
        case Body::Placeholder:
            return placeholder_;
        case Body::Speaker:
            return speakerStage_;
        case Body::SingleRemote:
            return single_;
        case Body::Grid:
            break;
    }
    return grid_;
}

void CallRoomView::setModel(const CallRoomViewModel& m) {
    if (m == model_ && !first_) return;
    first_ = false;
    model_ = m;

    // Only the shown body is fed: the others keep their tiles until they are shown again.
    switch (m.body) {
        case Body::Presentation:
            // Without a presentation in the model the stage keeps the slides it had.
            if (m.presentation) slides_->present(*m.presentation, m.iAmPresenter);
            break;
        case Body::Whiteboard:
            break;
        case Body::ScreenShare:
            shareVideo_->setTrack(m.shareTrack);
            ui::setPlainText(shareLabel_, m.shareLabel);
            shareLabel_->adjustSize();
            shareLabel_->raise();
            shareStrip_->setTiles(m.strip);
            break;
        case Body::Placeholder:
            placeholder_->setModel(m.placeholder);
            break;
        case Body::Speaker:
            spotlight_->setSpec(m.spotlight);
            speakerStrip_->setTiles(m.strip);
            break;
        case Body::SingleRemote:
            single_->setSpec(m.spotlight);
            break;
        case Body::Grid:
            grid_->setTiles(m.grid);
            break;
    }
    // Each body is compared with this one, so at most one is visible, and none if the whiteboard
    // is asked for before there is a board.
    QWidget* shown = currentBody();
    for (QWidget* body :
         {static_cast<QWidget*>(slides_), board_, screenStage_, static_cast<QWidget*>(placeholder_),
          speakerStage_, static_cast<QWidget*>(single_), static_cast<QWidget*>(grid_)}) {
        if (body) body->setVisible(body == shown);
    }
    // Unlike the other hidden bodies, which keep their content, the share view gives up its track
    // so that it does not stay attached to a video nobody sees.
    if (m.body != Body::ScreenShare) shareVideo_->setTrack(nullptr);

    self_->setVisible(m.selfView.has_value());
    if (m.selfView) self_->setSpec(*m.selfView);
    top_->setModel(m.top);
    bar_->setModel(m.bar);
    // An error takes precedence over the veil. While connecting the veil shows only the spinner;
    // the words "Reconnecting…" are added when the connection is being restored and the first join
    // is over.
    veil_->setVisible((m.connecting || m.reconnecting) && !m.error);
    veilText_->setVisible(m.reconnecting && !m.connecting);
    failure_->setVisible(m.error.has_value());
    failureText_->setText(m.error.value_or(QString()));
    place();
}

QRect CallRoomView::bodyRect() const {
    // With a height of 800 and 116 reserved, the body is 800 - 64 - 116 = 620 high. A window 150
    // high would give -30, which becomes 0.
    return QRect(0, kBodyTop, width(), qMax(0, height() - kBodyTop - model_.reservedBottom));
}

QRect CallRoomView::reactionsArea() const {
    // With a height of 800 and 116 reserved, the area ends at 664, 20 pixels above the reserved
    // strip, and is 600 high. It is 320 wide at most; a view 300 wide leaves 286.
    const QRect body = bodyRect();
    const int bottom = height() - model_.reservedBottom - 20;
    return QRect(14, body.top(), qMin(320, width() - 14), qMax(0, bottom - body.top()));
}

void CallRoomView::resizeEvent(QResizeEvent*) {
    place();
}

void CallRoomView::place() {
    // Only the shown body is placed. A hidden one may keep an old geometry, because setModel()
    // comes through here after switching bodies.
    if (QWidget* body = currentBody()) body->setGeometry(bodyRect());
    self_->move(width() - kSelfViewRight - kSelfView.width(), kSelfViewTop);
    top_->setGeometry(0, kTopBarY, width(), kTopBarHeight);
    shade_->setGeometry(0, height() - model_.reservedBottom, width(), model_.reservedBottom);
    // The bar takes the height it asks for, while the shade and the body go by the model's
    // reservedBottom; the two need not be equal.
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
    veil_->setGeometry(rect());
    failure_->setGeometry(rect());
    // Each raise() puts its widget on top of the ones before, so this order is the stacking order.
    // The veil covers both bars, and the failure panel, raised last, covers the veil too, which
    // leaves its Close button within reach.
    self_->raise();
    top_->raise();
    shade_->raise();
    bar_->raise();
    veil_->raise();
    failure_->raise();
}
