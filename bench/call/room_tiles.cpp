// Nine remote video tiles in the room's gallery, painted once per new frame of every track:
// the 99th percentile of one full repaint.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWindow>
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
    // Laid out and exposed first: a repaint of a window not yet shown paints nothing.
    QElapsedTimer shown;
    shown.start();
    while ((!grid.windowHandle() || !grid.windowHandle()->isExposed()) && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    QImage frame(640, 360, QImage::Format_RGB32);
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        frame.fill(QColor::fromHsv((f * 7) % 360, 200, 200));
        QPainter(&frame).drawText(20, 40, QString::number(f));
        for (const auto& t : tracks) t->pushFrame(frame.copy());
        QCoreApplication::processEvents();  // the tracks hand their frames to the tiles
        QElapsedTimer timer;
        timer.start();
        grid.repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[size_t(ms.size() * 0.99)];
}
