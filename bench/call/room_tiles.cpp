// Nine remote video tiles in the room's gallery, painted once per new frame of every track:
// the 99th percentile of one full repaint on the UI thread, and its median and processor time
// beside it.
#include "room_tiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "features/room/participant_grid.h"
#include "media_room/video_track.h"

namespace {

// This thread's processor time: on a busy machine the wall-clock figures include time spent
// waiting for a processor; these do not.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

}  // namespace

TileFigures nineTilesFrames() {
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
    std::vector<double> cpu;
    ms.reserve(kFrames);
    cpu.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        frame.fill(QColor::fromHsv((f * 7) % 360, 200, 200));
        QPainter(&frame).drawText(20, 40, QString::number(f));
        // Frames arrive on a media thread, as they do from the decoders.
        std::thread media([&] {
            for (const auto& t : tracks) t->pushFrame(frame.copy());
        });
        media.join();
        // From the tracks handing their frames to the tiles to the painted gallery.
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        QCoreApplication::processEvents();
        grid.repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - cpu0);
    }
    return {percentile(ms, 0.99), percentile(ms, 0.5), percentile(cpu, 0.99)};
}
