/*
 * Shows a recording control in one of two forms, a microphone button or a bar, and leaves the
 * recording itself to VoiceNoteRecorderState. Clicks go to the state object; its changed() comes
 * back to refresh(), which sets visibility, enabling and time from the state alone. Finished notes
 * are forwarded as this widget's own signal, and notices go to the snack bar.
 */
#include "features/chat/voice_note/voice_note_recorder_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>

#include "base/async.h"
#include "features/chat/voice_note/pulse_dot.h"
#include "features/chat/voice_note/voice_note_recorder_state.h"
#include "features/chat/voice_note/voice_note_time.h"
#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/rounded_box.h"
#include "theme/app_theme.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"

namespace {

constexpr int kButton = 44;
constexpr int kCompact = 34;
constexpr int kBarRadius = 20;
constexpr int kTimeWidth = 56;
const QString kButtonTag = QStringLiteral("[voice-note] ");

}  // namespace

// Members are initialised in the order the header declares them, and bar_ must come before the
// dot, the time and the two small buttons because they take it as their parent.
VoiceNoteRecorderButton::VoiceNoteRecorderButton(QWidget* parent)
    : QWidget(parent),
      state_(new VoiceNoteRecorderState(this)),
      mic_(new ui::IconButton(ui::Glyph::Mic, kButton, this)),
      bar_(new RoundedBox(
          kBarRadius,
          [](const ChatPalette& c) {
              return c.dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xF0, 0xF2, 0xF5);
          },
          this)),
      dot_(new PulseDot(bar_)),
      time_(new ui::PlainLabel(bar_)),
      cancel_(new ui::IconButton(ui::Glyph::Delete, kCompact, bar_)),
      send_(new ui::IconButton(ui::Glyph::Send, kCompact, bar_)) {
    setObjectName(QStringLiteral("voice_note_recorder"));
    mic_->setToolTip(QStringLiteral("Record voice note"));
    mic_->setIconScale(0.5);
    mic_->setColor(Qt::white);
    mic_->setFill(AppTheme::brand());
    cancel_->setToolTip(QStringLiteral("Cancel"));
    send_->setToolTip(QStringLiteral("Send voice note"));
    send_->setColor(AppTheme::brand());
    time_->setFont(ChatFonts::font(14, QFont::DemiBold));
    // A fixed width keeps Cancel and Send from shifting as the digits change.
    time_->setFixedWidth(kTimeWidth);
    time_->setObjectName(QStringLiteral("voice_note_time"));

    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(14, 2, 4, 2);
    barRow->setSpacing(0);
    barRow->addWidget(dot_, 0, Qt::AlignVCenter);
    barRow->addSpacing(8);
    barRow->addWidget(time_, 0, Qt::AlignVCenter);
    barRow->addWidget(cancel_, 0, Qt::AlignVCenter);
    barRow->addWidget(send_, 0, Qt::AlignVCenter);
    // The same height as is given to the microphone button, so swapping the two does not make the
    // composer jump.
    bar_->setFixedHeight(kButton);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(mic_);
    row->addWidget(bar_);

    // start() is a coroutine and the click does not wait for it. Repeated clicks do no harm, as it
    // returns at once unless the state is idle.
    connect(mic_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(state_->start(), kButtonTag + QStringLiteral("start ")); });
    connect(cancel_, &QAbstractButton::clicked, state_, &VoiceNoteRecorderState::cancel);
    connect(send_, &QAbstractButton::clicked, this, [this] {
        base::runDetached(state_->stopAndSend(), kButtonTag + QStringLiteral("stop "));
    });
    connect(state_, &VoiceNoteRecorderState::changed, this, &VoiceNoteRecorderButton::refresh);
    connect(state_, &VoiceNoteRecorderState::recorded, this, &VoiceNoteRecorderButton::recorded);
    connect(state_, &VoiceNoteRecorderState::notice, this,
            [this](const QString& text, base::Millis duration) {
                ui::SnackBarHost::of(this).showMessage(text, duration);
            });
    // No signal has come yet, so the first colours and the idle look are set by hand; without
    // refresh() the button and the bar would both show.
    applyColours();
    refresh();
}

VoiceNoteRecorderButton::~VoiceNoteRecorderButton() = default;

// Runs on every changed(), the recording's ticks included, so it only sets properties and keeps
// nothing between calls.
void VoiceNoteRecorderButton::refresh() {
    const bool bar = state_->showsBar();
    mic_->setVisible(!bar);
    // Disabled in every phase but Idle, so a recorder that is still starting cannot be started
    // again.
    mic_->setEnabled(state_->phase() == VoiceNoteRecorderState::Phase::Idle);
    bar_->setVisible(bar);
    const bool recording = state_->phase() == VoiceNoteRecorderState::Phase::Recording;
    // Both stay disabled while a recording is starting or its file is being finished, even if the
    // bar is already or still visible.
    cancel_->setEnabled(recording);
    send_->setEnabled(recording);
    time_->setText(VoiceNoteTime::label(state_->elapsed()));
}

void VoiceNoteRecorderButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is not the control going away.
    if (!event->spontaneous()) state_->cancel();
}

void VoiceNoteRecorderButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

// Only the colours that depend on the palette are set here, again after each palette change. The
// white and brand colours are set once in the constructor.
void VoiceNoteRecorderButton::applyColours() {
    const ChatPalette colours = ChatPalette::of(palette());
    cancel_->setColor(colours.secondaryText);
    ChatPalette::setTextColour(time_, colours.onSurface);
}
