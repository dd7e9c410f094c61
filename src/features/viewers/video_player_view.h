#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QStackedLayout;
class QVideoWidget;
namespace ui {
class IconButton;
}

// A video attachment, played in the program: fetched through the document cache (https
// videos stream directly), with play/pause, a position slider and the times.
class VideoPlayerView final : public QWidget {
    Q_OBJECT
public:
    VideoPlayerView(QString url, QString name, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    [[nodiscard]] QMediaPlayer* player() const { return player_; }
    [[nodiscard]] QString errorText() const;

signals:
    void sourceReady();

private:
    QCoro::Task<> load();
    void fail(const QString& text);
    void syncControls();

    QString url_;
    QString name_;
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QVideoWidget* video_;
    ui::IconButton* play_;
    QSlider* position_;
    QLabel* time_;
    QLabel* error_;
    QStackedLayout* stack_;
};
