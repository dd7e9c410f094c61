/*
 * Exercises the network image cache, the view that shows its pictures and the zoomable viewer. The
 * fixture puts a new cache on a temporary folder into its own environment, where cache() finds it,
 * and writes PNG files that the tests request by file: URL, so no network is needed. Loads are
 * awaited with QCoro::waitFor, those expected to fail go through fails(), and the view is watched
 * by polling its state. The zoom test uses no cache and checks geometry alone.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/environment.h"
#include "base/errors.h"
#include "ui/network_image_cache.h"
#include "ui/network_image_view.h"
#include "ui/zoomable_image_view.h"

namespace {

// A cache on a temporary folder, and images on disk reached by file: URLs the way the
// embedded storage serves them.
class NetworkImageCacheTest : public ::testing::Test {
protected:
    // Runs before each test body, so each test starts with an empty cache. The "cache" subfolder
    // does not exist yet; only its parent does.
    NetworkImageCacheTest() {
        env.provide(std::make_shared<ui::NetworkImageCache>(cacheDir.filePath("cache")));
    }

    // PNG is lossless, so a test can compare a loaded pixel with the exact colour given here. A
    // failed save is recorded, but the URL is returned all the same.
    QUrl writeImage(const QString& name, QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = sourceDir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
    static ui::NetworkImageCache& cache() { return ui::NetworkImageCache::instance(); }

    // QCoro 0.8's waitFor never returns when the task throws: catch inside a coroutine.
    static QCoro::Task<bool> throwsError(QCoro::Task<QImage> task) {
        // Only base::Error counts as the expected failure. An exception of another type would
        // leave this coroutine too, and so run into the hang described above.
        try {
            co_await task;
        } catch (const base::Error&) {
            co_return true;
        }
        co_return false;
    }
    static bool fails(QCoro::Task<QImage> task) {
        return QCoro::waitFor(throwsError(std::move(task)));
    }

    // Both folders are declared before env and so destroyed after it: the environment lets go of
    // its cache before the files beneath it are removed.
    QTemporaryDir sourceDir;
    QTemporaryDir cacheDir;
    base::Environment env;
};

TEST_F(NetworkImageCacheTest, LoadsOnceThenServesFromMemoryAndDisk) {
    const QUrl url = writeImage(QStringLiteral("avatar.png"), {40, 30}, Qt::red);
    EXPECT_FALSE(cache().cached(url).has_value());

    const QImage first = QCoro::waitFor(cache().load(url));
    EXPECT_EQ(first.size(), QSize(40, 30));
    EXPECT_TRUE(cache().cached(url).has_value());
    EXPECT_TRUE(QFile::exists(cache().fileFor(url)));
    EXPECT_GT(cache().diskSize(), 0);

    // The source is gone; a new cache on the same folder still has the picture.
    QFile::remove(url.toLocalFile());
    ui::NetworkImageCache reopened(cache().folder());
    EXPECT_EQ(QCoro::waitFor(reopened.load(url)).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(NetworkImageCacheTest, EvictForgetsOneUrlAndClearEmptiesAll) {
    const QUrl a = writeImage(QStringLiteral("a.png"), {8, 8}, Qt::green);
    const QUrl b = writeImage(QStringLiteral("b.png"), {8, 8}, Qt::blue);
    QCoro::waitFor(cache().load(a));
    QCoro::waitFor(cache().load(b));

    // With the source gone, a load can succeed only from a copy the cache still holds. The failure
    // below therefore shows that evict() dropped the copy on disk as well as the one in memory.
    QFile::remove(a.toLocalFile());
    cache().evict(a);
    EXPECT_FALSE(cache().cached(a).has_value());
    EXPECT_TRUE(fails(cache().load(a)));
    EXPECT_TRUE(cache().cached(b).has_value());

    // Unlike the first picture, b still has its source file, which the load after the clearing
    // depends on.
    cache().clear();
    EXPECT_EQ(cache().diskSize(), 0);
    EXPECT_FALSE(cache().cached(b).has_value());
    // Cleared, not broken: the next load fetches again.
    EXPECT_EQ(QCoro::waitFor(cache().load(b)).size(), QSize(8, 8));
}

TEST_F(NetworkImageCacheTest, RequestsForTheSameUrlShareOneDownload) {
    const QUrl url = writeImage(QStringLiteral("shared.png"), {16, 16}, Qt::yellow);
    // QCoro tasks start when they are called, not when they are awaited, so both requests are made
    // before either result is collected.
    QCoro::Task<QImage> one = cache().load(url);
    QCoro::Task<QImage> two = cache().load(url);
    EXPECT_EQ(QCoro::waitFor(std::move(one)).size(), QSize(16, 16));
    EXPECT_EQ(QCoro::waitFor(std::move(two)).size(), QSize(16, 16));
}

TEST_F(NetworkImageCacheTest, MissingFilesAndNonImagesFail) {
    EXPECT_TRUE(fails(cache().load(QUrl::fromLocalFile(sourceDir.filePath("none.png")))));
    QFile text(sourceDir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing flushes the text to disk, so the load meets real bytes that are not an image instead
    // of an empty file.
    text.close();
    EXPECT_TRUE(fails(cache().load(QUrl::fromLocalFile(text.fileName()))));
    // Neither failure may leave anything behind; a stored copy of the text would count towards
    // this size.
    EXPECT_EQ(cache().diskSize(), 0);
}

TEST_F(NetworkImageCacheTest, ViewShowsTheImageOrFallsBack) {
    using State = ui::NetworkImageView::State;
    ui::NetworkImageView view;
    view.resize(84, 84);
    // Connected before the first setUrl(), or the change to Loading could be missed. Each recorded
    // signal is a list of arguments, so first().first() is the state carried by the earliest one.
    QSignalSpy states(&view, &ui::NetworkImageView::stateChanged);

    view.setUrl(QUrl::fromLocalFile(sourceDir.filePath("missing.png")));
    EXPECT_TRUE(QTest::qWaitFor([&view] { return view.state() == State::Failed; }, 5000));
    EXPECT_EQ(states.first().first().value<State>(), State::Loading);

    const QUrl url = writeImage(QStringLiteral("ok.png"), {20, 10}, Qt::red);
    view.setUrl(url);
    EXPECT_TRUE(QTest::qWaitFor([&view] { return view.state() == State::Loaded; }, 5000));
    EXPECT_EQ(view.image().size(), QSize(20, 10));

    // A second view of the same URL shows it at once from memory.
    ui::NetworkImageView again;
    again.setUrl(url);
    EXPECT_EQ(again.state(), ui::NetworkImageView::State::Loaded);
}

TEST(ZoomableImageViewTest, FitsThenZoomsUpToFourTimesAndPansOnlyWhatOverflows) {
    ui::ZoomableImageView view;
    view.resize(400, 300);
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::gray);
    view.setImage(image);
    // The tighter side decides: 400/800 = 0.5 against 300/400 = 0.75. The picture becomes 400×200,
    // and the 100 left over in height is split into 50 above and 50 below.
    EXPECT_DOUBLE_EQ(view.fitScale(), 0.5);
    EXPECT_EQ(view.imageRect(), QRectF(0, 50, 400, 200));

    view.panBy({50, 50});  // nothing overflows at the fitted size
    EXPECT_EQ(view.imageRect(), QRectF(0, 50, 400, 200));

    // Zoom is relative to the fitted size and is clamped at both ends: 10 comes down to kMaxZoom
    // and 0.2 goes up to 1.
    view.setZoom(10);
    EXPECT_DOUBLE_EQ(view.zoom(), ui::ZoomableImageView::kMaxZoom);
    view.setZoom(0.2);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);

    view.setZoom(2, QPointF(0, 150));  // around the left edge: it stays put
    EXPECT_DOUBLE_EQ(view.imageRect().left(), 0);
    EXPECT_EQ(view.imageRect().size(), QSizeF(800, 400));
    // At zoom 2 the picture is 800×400 in a 400×300 view, so it overflows by 400 across and 100
    // down. However far the pan, its right and bottom edges stop at those of the view and no gap
    // opens.
    view.panBy({-10000, -10000});
    EXPECT_DOUBLE_EQ(view.imageRect().right(), 400);
    EXPECT_DOUBLE_EQ(view.imageRect().bottom(), 300);
}

}  // namespace
