/*
 * Lays out the three ways to share a location and an error box below them, and leaves the work to
 * a state object. A click on a tile starts one of the state's coroutines; changed() brings the
 * result back to refresh(), which updates the tiles and the error, and done() closes the
 * surrounding overlay. Colours come from the palette and are set again when it changes.
 */
#include "features/chat/location/location_share_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/chat/location/location_share_state.h"
#include "features/chat/location/location_tile.h"
#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/rounded_box.h"
#include "theme/chat_palette.h"
#include "ui/bottom_sheet.h"
#include "ui/glyph_view.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"

namespace {

const QString kTag = QStringLiteral("[location] ");

}  // namespace

// errorLabel_ takes errorBox_ as its parent in the initialiser list, so the header has to keep
// declaring the box before the label; members are initialised in the order of their declaration.
LocationShareSheet::LocationShareSheet(QString chatId, QWidget* parent)
    : QWidget(parent),
      state_(new LocationShareState(std::move(chatId), this)),
      errorBox_(new RoundedBox(
          10,
          [](const ChatPalette& c) {
              // The fill is the danger colour at a tenth of full opacity, so the text in the same
              // colour stays readable on it.
              QColor fill = c.danger;
              fill.setAlphaF(0.1f);
              return fill;
          },
          this)),
      errorLabel_(new ui::PlainLabel(errorBox_)) {
    setObjectName(QStringLiteral("location_share_sheet"));
    const ChatPalette colours = ChatPalette::of(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 20);
    column->setSpacing(10);

    title_ = new ui::PlainLabel(QStringLiteral("Share location"), this);
    title_->setFont(ChatFonts::font(17, QFont::Bold));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    column->addSpacing(4);

    auto* pin = new LocationTile(ui::Glyph::Location, QStringLiteral("Send my current location"),
                                 QStringLiteral("One-time pin"), this);
    auto* quarter =
        new LocationTile(ui::Glyph::LocationPin, QStringLiteral("Share live location · 15 minutes"),
                         QStringLiteral("Updates every 10s"), this);
    auto* hour =
        new LocationTile(ui::Glyph::LocationPin, QStringLiteral("Share live location · 1 hour"),
                         QStringLiteral("Updates every 10s"), this);
    tiles_ = {pin, quarter, hour};
    for (LocationTile* tile : tiles_) column->addWidget(tile);
    // The tile's click does not wait for the coroutine. It runs detached, and success or failure
    // arrives through the state's signals.
    connect(pin, &LocationTile::clicked, this,
            [this] { base::runDetached(state_->sendStatic(), kTag + QStringLiteral("send ")); });
    connect(quarter, &LocationTile::clicked, this, [this] {
        base::runDetached(state_->startLive(LocationShareState::kFifteenMinutes),
                          kTag + QStringLiteral("live "));
    });
    connect(hour, &LocationTile::clicked, this, [this] {
        base::runDetached(state_->startLive(LocationShareState::kOneHour),
                          kTag + QStringLiteral("live "));
    });

    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorIcon_ = new ui::GlyphView(ui::Glyph::ErrorOutline, 20, colours.danger, errorBox_);
    errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(ChatFonts::font(13));
    errorRow->addWidget(errorLabel_, 1);
    // The sheet is sized once, when it opens: the box keeps its room while it is hidden, so
    // that an error arriving later does not squeeze the entries.
    QSizePolicy keep = errorBox_->sizePolicy();
    // A hidden widget normally gives up its place in a layout; this flag makes the column count
    // the box's height from the start.
    keep.setRetainSizeWhenHidden(true);
    errorBox_->setSizePolicy(keep);
    column->addWidget(errorBox_);

    connect(state_, &LocationShareState::changed, this, &LocationShareSheet::refresh);
    connect(state_, &LocationShareState::done, this, [this] {
        // When the widget is not inside an overlay there is nothing to close, and it simply stays.
        if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close();
    });
    // Neither a palette change nor a state change has been reported at this point, so both are run
    // once by hand. refresh() also hides the error box, whose text is still empty.
    applyColours();
    refresh();
}

void LocationShareSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels and the icon hold on to the colours they were given, so a new palette has to be
    // applied to them. The background needs no such step, as paintEvent() reads the palette each
    // time.
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void LocationShareSheet::applyColours() {
    const ChatPalette colours = ChatPalette::of(palette());
    ChatPalette::setTextColour(title_, colours.onSurface);
    ChatPalette::setTextColour(errorLabel_, colours.danger);
    errorIcon_->setColor(colours.danger);
}

QString LocationShareSheet::errorText() const {
    return state_->error();
}

void LocationShareSheet::refresh() {
    // All the tiles go busy together, whichever was clicked, because the state runs one action at
    // a time and would ignore a second click.
    for (LocationTile* tile : tiles_) tile->setBusy(state_->isBusy());
    errorLabel_->setText(state_->error());
    // Visibility follows the text alone, so the box stays up during a new attempt for as long as
    // the state keeps the old error.
    errorBox_->setVisible(!state_->error().isEmpty());
}

void LocationShareSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).surface);
}

// Whatever the bottom sheet returns is dropped, so a caller learns that the sheet has closed but
// not whether a location was sent.
QCoro::Task<> LocationShareSheet::show(QWidget* context, QString chatId) {
    (void)co_await ui::BottomSheet::show(context, new LocationShareSheet(std::move(chatId)));
}
