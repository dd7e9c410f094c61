/*
 * Runs the desktop recorder, player and video thumbnailer on real files. Small helpers supply the
 * input: a recorded note from the test data, a damaged copy of it, and an AVI and a WAV file
 * assembled byte by byte. The tests write these into a temporary folder, pass the path on and
 * await the result, with long limits wherever media has to be decoded. Damaged and missing files
 * matter as much as good ones: they must end in an error or an empty result, never in a hang, and
 * must leave the next file playable.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/desktop_audio_player.h"
#include "platform/desktop_audio_recorder.h"
#include "platform/desktop_audio_service.h"
#include "platform/desktop_video_thumbnailer.h"
#include "platform/platform_errors.h"
#include "test_support.h"

using platform_test::await;

namespace {

// A three-second voice note (AAC in MPEG-4) as the recorder writes one.
QByteArray threeSecondNote() {
    QFile f(QStringLiteral(ZELQO_PLATFORM_TEST_DATA "/media_tests-three-seconds.m4a"));
    // An unreadable fixture gives an empty array. Callers have to notice that, or a missing
    // fixture would pass for a file that rightly fails to play.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // Opening for writing truncates, so a loop may use the same name again for other bytes.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// The note with its sample table claiming far more samples than it lists: the demuxer
// calls such a file corrupt.
QByteArray corruptNote() {
    QByteArray bytes = threeSecondNote();
    // `table` points at the four letters, not at the size before them. From there version and
    // flags are at +4, the sample size at +8 and the count at +12. Only the count changes, to
    // 16777215 in the big-endian order MPEG-4 uses, and the file keeps its length.
    const qsizetype table = bytes.indexOf("stsz");
    if (table < 0) return {};
    // size, "stsz", version and flags, sample size, then the sample count.
    qToBigEndian(quint32(0x00FFFFFF), bytes.data() + table + 12);
    return bytes;
}

// Loads `url` into the player and drops the player the moment loading fails, as a
// conversation drops a note that will not play; gives the failure's text.
QCoro::Task<QString> loadOrDrop(std::unique_ptr<platform::DesktopAudioPlayer>* player, QUrl url) {
    try {
        // The URL is taken by value because the coroutine keeps its own copy while suspended. The
        // player is reached through the caller's unique_ptr, which must therefore outlive the
        // task.
        co_await (*player)->load(url);
    } catch (const platform::UnavailableError& e) {
        // Destroys the player while its failure is still being handled, which is the very case
        // under test. The exception does not belong to the player, so its text can still be read
        // afterwards.
        player->reset();
        co_return QString::fromUtf8(e.what());
    }
    // An empty text stands for a load that succeeded.
    co_return QString();
}

TEST(Recorder, ThisMachineHasTheEncoderAndSaysWhatIsMissing) {
    const platform::RecorderSupport support = platform::DesktopAudioService::probeRecorder();
    // The project's packages bring an AAC encoder for MPEG-4 audio.
    EXPECT_TRUE(support.encoderAvailable);
    // The two answers have to agree: there is a problem text exactly when recording is not
    // possible.
    EXPECT_EQ(support.canRecord(), support.problem.isEmpty());
    if (!support.inputAvailable) {
        EXPECT_EQ(support.problem, QStringLiteral("No microphone found"));
    }
}

TEST(Recorder, StartWithoutMicrophoneFailsAndTouchesNoFile) {
    // With a microphone present, start() would have no reason to fail.
    if (platform::DesktopAudioService::probeRecorder().inputAvailable)
        GTEST_SKIP() << "this machine has a microphone";
    QTemporaryDir dir;
    // This is the file the start below would write to: the requested zelqo-voice-1.aac becomes
    // zelqo-voice-1.m4a. A recorder that opened its target before looking for a microphone would
    // wipe the earlier note.
    const QString existing = dir.filePath(QStringLiteral("zelqo-voice-1.m4a"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier note");
    f.close();
    platform::DesktopAudioRecorder recorder;
    EXPECT_THROW(await(recorder.start(dir.filePath(QStringLiteral("zelqo-voice-1.aac")), {})),
                 platform::UnavailableError);
    EXPECT_FALSE(recorder.isRecording());
    // Stopping after a failed start is allowed and gives no recording.
    EXPECT_EQ(await(recorder.stop()), std::nullopt);
    // "earlier note" is 12 bytes long, so any other size means the file was touched.
    EXPECT_EQ(QFileInfo(existing).size(), 12);
}

TEST(Recorder, PathsGetTheM4aExtension) {
    EXPECT_EQ(platform::AudioRecorder::m4aPath(QStringLiteral("/tmp/zelqo-voice-17.aac")),
              QStringLiteral("/tmp/zelqo-voice-17.m4a"));
    // The path is also cleaned: the double slash goes and "x/.." cancels out. A name without an
    // extension gains one, while in the next case only the last extension is exchanged, so
    // "a.b.wav" becomes "a.b.m4a".
    EXPECT_EQ(platform::AudioRecorder::m4aPath(QStringLiteral("/tmp//x/../note")),
              QStringLiteral("/tmp/note.m4a"));
    EXPECT_EQ(platform::AudioRecorder::m4aPath(QStringLiteral("/tmp/a.b.wav")),
              QStringLiteral("/tmp/a.b.m4a"));
}

// A minimal AVI file of motion-JPEG frames, so the thumbnailer has a real video to read.
QByteArray aviOf(const QList<QColor>& colors, QSize size) {
    QList<QByteArray> frames;
    for (const QColor& color : colors) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        frames.append(jpeg);
    }
    // RIFF files store their numbers in little-endian order, whatever the machine uses.
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // A chunk is its id, the size of its data, and the data. Odd data gets one zero byte so that
    // the next chunk starts at an even offset, but the size field leaves that byte out.
    auto chunk = [&](const QByteArray& id, const QByteArray& data) {
        QByteArray out = id + u32(quint32(data.size())) + data;
        if (data.size() % 2) out += '\0';
        return out;
    };
    // The list's type word is part of its data, so the stored size is four more than that of the
    // chunks inside.
    auto list = [&](const QByteArray& type, const QByteArray& data) {
        return chunk("LIST", type + data);
    };
    const quint32 w = quint32(size.width()), h = quint32(size.height()), n = quint32(frames.size());
    // 100000 microseconds a frame is ten frames a second. The stream header below has to say the
    // same, which it does with a scale of 1 and a rate of 10.
    const QByteArray avih = u32(100000) + u32(0) + u32(0) + u32(0x10) + u32(n) + u32(0) + u32(1) +
                            u32(0) + u32(w) + u32(h) + QByteArray(16, 0);
    const QByteArray strh = QByteArray("vidsMJPG") + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) +
                            u32(10) + u32(0) + u32(n) + u32(0) + u32(0xFFFFFFFF) + u32(0) + u16(0) +
                            u16(0) + u16(quint16(w)) + u16(quint16(h));
    // The leading 40 is the length of this block, itself included, so adding or removing a field
    // would make it wrong.
    const QByteArray strf = u32(40) + u32(w) + u32(h) + u16(1) + u16(24) + QByteArray("MJPG") +
                            u32(w * h * 3) + QByteArray(16, 0);
    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    for (const QByteArray& frame : frames) {
        // Offsets count from the "movi" type word, hence the 4, and must be taken before the frame
        // is appended. The first frame is at 4. If it has 1001 bytes, its chunk takes 8 + 1001 + 1
        // = 1010, and the second frame is at 1014.
        index += QByteArray("00dc") + u32(0x10) + u32(quint32(4 + movi.size())) +
                 u32(quint32(frame.size()));
        movi += chunk("00dc", frame);
    }
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", index);
    // The outer size covers everything after itself, so "AVI " counts and the eight bytes of
    // "RIFF" and size do not.
    return QByteArray("RIFF") + u32(quint32(body.size())) + body;
}

TEST(VideoThumbnail, FirstFrameOfALocalVideoComesBackAsAScaledJpeg) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The colour tells which end of the clip was read: red comes first, blue last.
    f.write(aviOf({Qt::red, Qt::red, Qt::blue, Qt::blue}, QSize(640, 480)));
    f.close();

    platform::DesktopVideoThumbnailer thumbnailer;
    const QByteArray jpeg = await(
        thumbnailer.thumbnail(path, platform::ThumbnailRequest{.maxWidth = 480, .jpegQuality = 70}),
        20000);
    // A JPEG stream starts with these two bytes.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QImage image = QImage::fromData(jpeg, "JPEG");
    // 480 of 640 is a factor of 0.75, so the height of 480 becomes 360.
    EXPECT_EQ(image.size(), QSize(480, 360));
    const QColor center = image.pixelColor(240, 180);
    // JPEG is lossy and was applied twice here, so the colour is checked against loose limits
    // instead of exact values.
    EXPECT_GT(center.red(), 200);
    EXPECT_LT(center.blue(), 60);
}

TEST(VideoThumbnail, UnreadableFilesFail) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.mp4"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("definitely not a video");
    f.close();
    platform::DesktopVideoThumbnailer thumbnailer;
    EXPECT_ANY_THROW(await(thumbnailer.thumbnail(path, {}), 20000));
    // A missing file must raise the program's own error type, whereas for undecodable content any
    // exception will do.
    EXPECT_THROW(await(thumbnailer.thumbnail(dir.filePath(QStringLiteral("missing.mp4")), {})),
                 base::Error);
}

TEST(VideoThumbnail, EncodingScalesDownIntoTheBoundsOnly) {
    QImage wide(1920, 1080, QImage::Format_RGB32);
    wide.fill(Qt::green);
    const QImage scaled = QImage::fromData(platform::DesktopVideoThumbnailer::encode(
        wide, platform::ThumbnailRequest{.maxWidth = 480, .jpegQuality = 70}));
    // 1080 * 480 / 1920 = 270, so the proportions are kept.
    EXPECT_EQ(scaled.size(), QSize(480, 270));
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QImage kept = QImage::fromData(platform::DesktopVideoThumbnailer::encode(
        small, platform::ThumbnailRequest{.maxWidth = 480}));
    // 200 is already below the 480 limit, and a small picture is never enlarged.
    EXPECT_EQ(kept.size(), QSize(200, 100));
}

// One second of silence as a 16-bit mono WAV file.
QByteArray silentWav(int sampleRate = 8000) {
    // Two bytes for each sample: 8000 samples make 16000 bytes. The RIFF size is then 36 + 16000 =
    // 16036, where 36 is the rest of the header after its first eight bytes.
    const quint32 dataSize = quint32(sampleRate * 2);
    QByteArray out;
    // Unlike the helpers in aviOf, these append straight to `out`, so the order of the calls below
    // is the layout of the file.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out += "RIFF";
    u32(36 + dataSize);
    out += "WAVEfmt ";
    // The format block is 16 bytes: plain PCM, one channel, the sample rate, the bytes per second
    // (16000 at 8000 Hz), two bytes per sample frame and 16 bits per sample. The fields depend on
    // one another, so a change to channels or depth touches several of them.
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(dataSize);
    out += QByteArray(int(dataSize), '\0');
    return out;
}

TEST(AudioPlayer, LoadsALocalNoteAndReportsItsDuration) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(silentWav());
    f.close();
    platform::DesktopAudioPlayer player;
    QList<std::optional<base::Millis>> durations;
    // Subscribed before the load, so that the change to a known duration cannot be missed.
    base::Subscription sub =
        player.watchDuration().listen([&](const auto& d) { durations.append(d); });
    await(player.load(QUrl::fromLocalFile(path)), 20000);
    EXPECT_EQ(player.state().processing, platform::PlayerProcessing::ready);
    // A finished load does not promise a duration yet, so it is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration().has_value(); }, 10000));
    EXPECT_NEAR(double(player.duration()->count()), 1000.0, 50.0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !durations.isEmpty() && durations.last().has_value(); }, 5000));

    platform::DesktopAudioPlayer broken;
    EXPECT_THROW(
        await(broken.load(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.m4a")))), 20000),
        platform::UnavailableError);
}

// A file that cannot be played fails its load, and the player may go at once, from the code
// that learns of the failure, while the media backend is still reporting it.
TEST(AudioPlayer, ANoteThatCannotBePlayedFailsAndItsPlayerMayGoAtOnce) {
    const QByteArray note = threeSecondNote();
    ASSERT_FALSE(note.isEmpty());
    QTemporaryDir dir;
    // Three kinds of damage: a sample table that lies, a file that ends halfway, and bytes that
    // are not media at all.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"corrupt.m4a", corruptNote()},
        {"cut.m4a", note.left(note.size() / 2)},
        {"not-audio.m4a", QByteArray("fake m4a")},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const QString path = writeFile(dir, QString::fromLatin1(c.name), c.bytes);
        auto player = std::make_unique<platform::DesktopAudioPlayer>();
        // A file the media library never gives up on is ended by the player's own 20 s limit,
        // so the wait here must outlast it.
        const QString failure = await(loadOrDrop(&player, QUrl::fromLocalFile(path)), 40000);
        // Only the catch branch of loadOrDrop empties the pointer, so this shows that the load
        // really threw.
        EXPECT_EQ(player, nullptr) << c.name;
        EXPECT_TRUE(failure.startsWith(QStringLiteral("The audio cannot be played")))
            << c.name << ": " << failure.toStdString();
        // The program goes on: the next note plays.
        const QString good = writeFile(dir, QStringLiteral("good.m4a"), note);
        // Runs right after a player was destroyed in the middle of its failure. If that had upset
        // the media backend, a sound file would fail here too.
        const std::optional<base::Millis> length =
            await(platform::DesktopAudioPlayer::probeDuration(QUrl::fromLocalFile(good)), 20000);
        ASSERT_TRUE(length.has_value()) << c.name;
        // The stored audio runs slightly over three seconds; anything from 2898 to 3138 ms is
        // accepted.
        EXPECT_NEAR(double(length->count()), 3018.0, 120.0);
    }
}

// What the recorder reads back of a finished file is the audio it holds, whatever time the
// recording took: a file that lost its sound, or never had any, holds none.
TEST(Recorder, AFinishedFileIsReadBackForItsOwnLength) {
    const QByteArray note = threeSecondNote();
    QTemporaryDir dir;
    platform::DesktopAudioRecorder recorder;
    // The recorder has recorded nothing itself, so the length can come only from the file.
    const std::optional<base::Millis> whole =
        await(recorder.storedDuration(writeFile(dir, QStringLiteral("whole.m4a"), note)), 20000);
    ASSERT_TRUE(whole.has_value());
    EXPECT_NEAR(double(whole->count()), 3018.0, 120.0);
    // The last entry is an empty file, for a recording that never received a byte. Every round
    // overwrites the same broken.m4a.
    for (const QByteArray& broken :
         {corruptNote(), note.left(note.size() / 2), QByteArray("fake m4a"), QByteArray()}) {
        EXPECT_EQ(
            await(recorder.storedDuration(writeFile(dir, QStringLiteral("broken.m4a"), broken)),
                  20000),
            std::nullopt)
            << broken.size();
    }
    // A missing file gives no duration and no exception, unlike loading one into the player.
    EXPECT_EQ(await(recorder.storedDuration(dir.filePath(QStringLiteral("missing.m4a"))), 20000),
              std::nullopt);
}

}  // namespace
