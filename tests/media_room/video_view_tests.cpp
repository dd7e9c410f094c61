#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <memory>
#include <thread>

#include "media_room/video_track.h"
#include "media_room/views/video_view.h"
#include "testing/wait.h"

using media_room::VideoTrack;
using media_room::VideoView;

namespace {

// A frame with detail in both directions, so that a shifted or flipped scaling shows.
QImage pattern(QImage::Format format) {
    QImage frame(640, 360, format);
    frame.fill(QColor(40, 90, 160, format == QImage::Format_RGB32 ? 255 : 140));
    QPainter p(&frame);
    p.setPen(QPen(Qt::yellow, 3));
    p.drawLine(0, 0, 640, 360);
    p.fillRect(20, 200, 90, 60, Qt::red);
    p.drawText(30, 40, QStringLiteral("frame 17"));
    return frame;
}

QImage shown(VideoView& view) {
    testing_support::pump();
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Frames are scaled as they arrive, for the size of the view that shows them; the view must
// paint them exactly as it paints a frame it scales itself.
TEST(VideoViewTest, AFrameScaledOnArrivalLooksLikeOneScaledWhenPainted) {
    struct Case {
        const char* name;
        QSize view;
        bool mirrored;
        QImage::Format format;
    };
    const std::vector<Case> cases{
        {"a wide tile", {638, 156}, false, QImage::Format_RGB32},
        {"a tall tile", {200, 300}, false, QImage::Format_RGB32},
        {"the mirrored self-view", {320, 180}, true, QImage::Format_RGB32},
        {"a frame that is not opaque", {300, 240}, false, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<VideoTrack> track = VideoTrack::create(QStringLiteral("t"));
        track->setMirrored(c.mirrored);
        VideoView view;
        view.resize(c.view);
        view.setTrack(track);
        EXPECT_EQ(track->viewSize(), c.view);
        track->pushFrame(pattern(c.format));
        ASSERT_FALSE(track->fittedFrame().isNull());
        const QImage early = shown(view);

        track->setViewSize({});
        track->pushFrame(pattern(c.format));
        ASSERT_TRUE(track->fittedFrame().isNull());
        EXPECT_TRUE(early == shown(view));
    }
}

// A view that lets its track go, or is hidden, stops the scaling for it; a resize asks for
// the new size.
TEST(VideoViewTest, TheTrackScalesForTheViewThatShowsIt) {
    const std::shared_ptr<VideoTrack> track = VideoTrack::create(QStringLiteral("t"));
    {
        VideoView view;
        view.resize(320, 180);
        view.setTrack(track);
        view.show();
        view.resize(400, 300);
        EXPECT_EQ(track->viewSize(), QSize(400, 300));
        // Hidden, it shows nothing: the room may stop receiving the track.
        view.hide();
        EXPECT_TRUE(track->viewSize().isEmpty());
        view.show();
        EXPECT_EQ(track->viewSize(), QSize(400, 300));
        view.setTrack(nullptr);
        EXPECT_TRUE(track->viewSize().isEmpty());
        view.setTrack(track);
    }
    EXPECT_TRUE(track->viewSize().isEmpty());
    track->pushFrame(pattern(QImage::Format_RGB32));
    EXPECT_TRUE(track->fittedFrame().isNull());
}

// The last reference to a track goes on a media thread (its decoder's branch), or on the UI
// thread outside any event (a test, a benchmark): either way the track and its frame are gone
// once the events run, with no exec() loop needed.
TEST(VideoTrackTest, ATrackLetGoOnAnyThreadIsDeletedByTheNextEvents) {
    for (const bool onMediaThread : {false, true}) {
        SCOPED_TRACE(onMediaThread ? "on a media thread" : "on the UI thread");
        std::shared_ptr<VideoTrack> track = VideoTrack::create(QStringLiteral("t"));
        track->pushFrame(pattern(QImage::Format_RGB32));
        const QPointer<VideoTrack> watched(track.get());
        if (onMediaThread)
            std::thread([held = std::move(track)]() mutable { held.reset(); }).join();
        else
            track.reset();
        testing_support::pump();
        EXPECT_TRUE(watched.isNull());
    }
}
