// Nine remote video tiles in the room's gallery, painted once per new frame of every track:
// the 99th percentile of one full repaint.
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "features/room/participant_grid.h"
#include "media_room/video_track.h"

double nineTilesFrameP99Ms() {
    constexpr int kTiles = 9;
    constexpr int kFrames = 300;
    QList<std::shared_ptr<media_room::VideoTrack>> tracks;
    QList<TileSpec> specs;
    for (int i = 0; i < kTiles; ++i) {
        tracks << media_room::VideoTrack::create(QStringLiteral("t%1").arg(i));
        specs << TileSpec{QStringLiteral("p%1").arg(i), QStringLiteral("Participant %1").arg(i + 1),
                          tracks.last()};
    }
    ParticipantGrid grid;
    grid.resize(1280, 800);
    grid.setTiles(specs);
    grid.show();
    QImage frame(640, 360, QImage::Format_RGB32);
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        frame.fill(QColor::fromHsv((f * 7) % 360, 200, 200));
        QPainter(&frame).drawText(20, 40, QString::number(f));
        for (const auto& t : tracks) t->pushFrame(frame.copy());
        QElapsedTimer timer;
        timer.start();
        grid.repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[size_t(ms.size() * 0.99)];
}
