/*
 * Plays a video with a play button, a seek slider and a time label. load finds the source, either
 * an https URL given straight to the player or a file from the document cache, and then raises the
 * video page. Player signals for state, position and duration all lead to syncControls, which
 * redraws the controls from the player, so the view keeps no playback state of its own. Errors
 * from loading and from playing meet in fail.
 */
#include "features/viewers/video_player_view.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "base/async.h"
#include "base/errors.h"
#include "features/viewers/doc_cache.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "widgets/busy_indicator.h"

namespace {

// Whole seconds, rounded down; hours appear only from 3600 s. 65999 ms gives 65 s and "1:05";
// 3725000 ms gives 3725 s and "1:02:05".
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                           .arg(s % 60, 2, 10, QChar(u'0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

}  // namespace

VideoPlayerView::VideoPlayerView(QString url, QString name, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      name_(std::move(name)),
      player_(new QMediaPlayer(this)),
      audio_(new QAudioOutput(this)),
      video_(new QVideoWidget(this)),
      play_(new ui::IconButton(ui::Glyph::Play, 40, this)),
      position_(new QSlider(Qt::Horizontal, this)),
      time_(new ui::PlainLabel(this)),
      error_(new ui::PlainLabel(this)),
      stack_(new QStackedLayout()) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
    play_->setColor(Qt::white);
    // Stays disabled until load has set a source.
    play_->setEnabled(false);
    time_->setStyleSheet(QStringLiteral("color: white;"));
    error_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.8);"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);

    auto* spinnerBox = new QWidget(this);
    auto* spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new BusyIndicator(36, spinnerBox), 0, Qt::AlignCenter);
    // The order fixes the indexes used later: 0 spinner, 1 video for load, 2 error for fail.
    stack_->addWidget(spinnerBox);
    stack_->addWidget(video_);
    stack_->addWidget(error_);

    auto* controls = new QHBoxLayout();
    controls->setContentsMargins(12, 4, 12, 8);
    controls->addWidget(play_);
    controls->addWidget(position_, 1);
    controls->addWidget(time_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(stack_, 1);
    column->addLayout(controls);

    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (player_->playbackState() == QMediaPlayer::PlayingState)
            player_->pause();
        else
            player_->play();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayerView::syncControls);
    connect(player_, &QMediaPlayer::positionChanged, this, &VideoPlayerView::syncControls);
    connect(player_, &QMediaPlayer::durationChanged, this, &VideoPlayerView::syncControls);
    // sliderMoved comes from the user's dragging and not from setValue, so the updates in
    // syncControls don't seek the player back to its own position.
    connect(position_, &QSlider::sliderMoved, player_,
            [this](int value) { player_->setPosition(value); });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { fail(text); });
    syncControls();
    base::runDetached(load(), QStringLiteral("[video] load "));
}

VideoPlayerView::~VideoPlayerView() {
    // Stopped while the controls still exist, because the change of playback state runs
    // syncControls, which uses them.
    player_->stop();
}

QString VideoPlayerView::errorText() const {
    return error_->text();
}

QCoro::Task<> VideoPlayerView::load() {
    QPointer<VideoPlayerView> self(this);
    QUrl source;
    // Only https is streamed. Any other scheme is fetched whole into the cache first and played as
    // a local file.
    if (QUrl(url_).scheme() == QLatin1String("https")) {
        source = QUrl(url_);
    } else {
        try {
            source = QUrl::fromLocalFile(co_await DocCache().fetch(url_, name_));
        } catch (const std::exception& e) {
            if (self) self->fail(base::errorText(e));
            co_return;
        }
    }
    // The view may have been destroyed during the fetch, and every line below uses its members.
    if (!self) co_return;
    player_->setSource(source);
    play_->setEnabled(true);
    stack_->setCurrentIndex(1);
    emit sourceReady();
}

// Also runs for an error in the middle of playback: the message then replaces the picture, and the
// play button stays off because nothing turns it on again.
void VideoPlayerView::fail(const QString& text) {
    error_->setText(QStringLiteral("Couldn't play this video.\n") + text);
    stack_->setCurrentIndex(2);
    play_->setEnabled(false);
}

void VideoPlayerView::syncControls() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    play_->setGlyph(playing ? ui::Glyph::Pause : ui::Glyph::Play);
    play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // The slider counts in milliseconds, so a video of 90 s has the range 0 to 90000. The range is
    // set first, because a slider clamps its value to the range it has.
    position_->setRange(0, int(player_->duration()));
    // While the user holds the handle, playback must not pull it away.
    if (!position_->isSliderDown()) position_->setValue(int(player_->position()));
    time_->setText(clock(player_->position()) + QStringLiteral(" / ") + clock(player_->duration()));
}
