/*
 * Turns a folder of per-stream recordings into one WebM file in three stages: the file names pick
 * the tracks, one post-processor run per track unpacks it and reports its start time, and a
 * GStreamer pipeline built as text mixes what came out. The track list carries the state through
 * all stages, and each conversion report is matched to its track by position, so the list may
 * shrink only before the conversions are queued or after the reports are read. Waiting for
 * processes suspends the coroutine, while the blocking pipeline run has a worker thread. Failures
 * end as one exception type with a readable reason.
 */
#include <gst/gst.h>

#include "media_room/recording_mixer.h"

#include <qcoro/qcoroprocess.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"
#include "media_room/gst_setup.h"

namespace media_room {
namespace {

// Applies to each wait in turn, not to the whole batch: a later process gets this long from the
// moment its own wait begins.
constexpr int kProcessTimeoutMs = 120'000;
// Upper bounds for the picture: a tile is never wider than kTileWidth, and all columns together
// never exceed kMaxWidth.
constexpr int kMaxWidth = 1280;
constexpr int kTileWidth = 640;

// One stream the server recorded.
struct Track {
    QString source;  // the .mjr file
    QString media;   // what the post-processor made of it
    bool video = false;
    // Built by tileOf as feed, slash, index; dropLowLayers splits it at the slash again, so both
    // must keep the same form.
    QString tile;  // the feed and stream it came from: one place in the picture
    // Microseconds since the epoch, known only after the conversion has run.
    qint64 startUs = 0;
};

// "videoroom-<room>-user-<feed>-<time>-<audio|video|data>-<index>.mjr": the feed and index.
QString tileOf(const QString& room, const QString& file) {
    QString rest = file;
    const QString prefix = QStringLiteral("videoroom-") + room + QStringLiteral("-user-");
    if (rest.startsWith(prefix)) rest = rest.mid(prefix.size());
    rest.chop(4);  // ".mjr"
    QStringList parts = rest.split(u'-');
    if (parts.size() < 4) return file;
    const QString index = parts.takeLast();
    parts.removeLast();  // the kind
    parts.removeLast();  // the time
    return parts.join(u'-') + u'/' + index;
}

// A publisher sends its camera, then the camera's low layer, then its screen: the low layer
// repeats the camera and gets no place of its own.
void dropLowLayers(QList<Track>& tracks) {
    QHash<QString, QList<int>> videos;  // the stream indexes of each feed's video
    for (const Track& t : std::as_const(tracks)) {
        if (t.video) videos[t.tile.section(u'/', 0, 0)].append(t.tile.section(u'/', 1).toInt());
    }
    // Sorted as numbers, since a listing by file name puts 10 before 2.
    for (QList<int>& indexes : videos) std::sort(indexes.begin(), indexes.end());
    tracks.removeIf([&videos](const Track& t) {
        if (!t.video) return false;
        const QList<int> indexes = videos.value(t.tile.section(u'/', 0, 0));
        return indexes.size() >= 2 && t.tile.section(u'/', 1).toInt() == indexes[1];
    });
}

// Throws, so callers need no return after it; inside a coroutine the exception reaches whoever
// awaits the task.
[[noreturn]] void failed(const QString& why) {
    throw base::StateError(QStringLiteral("The recording could not be saved: ") + why);
}

// The post-processor takes its input file first and its output file second.
QStringList argumentsOf(const QString& a, const QString& b) {
    return QStringList{a, b};
}

// What one run of the post-processor said, and whether it succeeded.
struct Report {
    bool ok = false;
    QByteArray output;
};

// Runs the post-processor on every list of arguments at once.
QCoro::Task<QList<Report>> runAll(QString program, QList<QStringList> runs) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& arguments : runs) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        // Error output joins standard output, so the single read below holds both the start time
        // and any failure text.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        processes.push_back(std::move(process));
    }
    QList<Report> out;
    for (const auto& p : processes) {
        QProcess& process = *p;
        // One that ended while an earlier one was awaited counts as finished.
        const bool finished = process.state() == QProcess::NotRunning ||
                              co_await qCoro(process).waitForFinished(kProcessTimeoutMs);
        if (!finished) process.kill();
        Report r;
        // A program that could not start is also in the NotRunning state and so counts as finished
        // above; the error check keeps it from passing as a success.
        r.ok = finished && process.error() != QProcess::FailedToStart &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        r.output = process.readAllStandardOutput();
        out.append(r);
    }
    co_return out;
}

// The last line a failed run printed, for the reason given.
QString lastLineOf(const QByteArray& output) {
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("no output") : lines.constLast().trimmed();
}

// When the server wrote the stream's first packet, from the post-processor's report of it
// ("-- Written: <µs since the epoch>").
qint64 firstWrittenUs(const QByteArray& report) {
    static const QByteArray kWritten = "-- Written:";
    const qsizetype at = report.indexOf(kWritten);
    if (at < 0) return 0;
    const qsizetype end = report.indexOf('\n', at);
    return report.mid(at + kWritten.size(), end < 0 ? -1 : end - at - kWritten.size())
        .trimmed()
        .toLongLong();
}

QString quoted(const QString& path) {
    QString escaped = path;
    // Backslashes go first; the other way round, those added before quotes would be doubled and
    // the quote would end the string early.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// The mixing and encoding pipeline, as a GStreamer description.
QString pipelineFor(const QList<Track>& tracks, const QString& output) {
    QStringList tiles;
    bool audio = false;
    for (const Track& t : tracks) {
        if (t.video && !tiles.contains(t.tile)) tiles.append(t.tile);
        audio = audio || !t.video;
    }
    qint64 origin = std::numeric_limits<qint64>::max();
    for (const Track& t : tracks) origin = std::min(origin, t.startUs);
    const int count = int(tiles.size());
    // A near-square grid. Five tiles give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows; without
    // video the lower bound of 1 keeps the divisions below from dividing by zero.
    const int cols = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    const int rows = std::max(1, (count + cols - 1) / cols);
    // Dividing and multiplying by 2 rounds down to even sizes, which suit video with halved colour
    // planes. With 3 columns: 1280 / 3 = 426 wide, 426 * 9 / 16 = 239, so 238 high, and a picture
    // of 1278 by 476.
    const int tileW = std::min(kTileWidth, kMaxWidth / cols) / 2 * 2;
    const int tileH = tileW * 9 / 16 / 2 * 2;
    QString d = QStringLiteral("webmmux name=mux ! filesink location=%1 ").arg(quoted(output));
    if (count > 0) {
        QString pads;
        for (int i = 0; i < count; ++i) {
            pads += QStringLiteral(" sink_%1::xpos=%2 sink_%1::ypos=%3")
                        .arg(i)
                        .arg((i % cols) * tileW)
                        .arg((i / cols) * tileH);
        }
        // The fastest settings of the encoder: a recording should be saved in seconds.
        d += QStringLiteral(
                 "compositor name=mix background=black%1 ! video/x-raw,width=%2,height=%3,"
                 "framerate=30/1 ! videoconvert ! vp8enc deadline=1 cpu-used=16 "
                 "target-bitrate=1500000 ! queue ! mux. ")
                 .arg(pads)
                 .arg(cols * tileW)
                 .arg(rows * tileH);
    }
    if (audio) {
        d += QStringLiteral(
            "audiomixer name=amix ! audioconvert ! audioresample ! "
            "audio/x-raw,rate=48000,channels=2 ! opusenc ! queue ! mux. ");
    }
    for (const Track& t : tracks) {
        // Microseconds to GStreamer's nanoseconds: a stream that began 2.5 s after the earliest is
        // shifted by 2,500,000,000, and the earliest by 0.
        const qint64 offsetNs = (t.startUs - origin) * 1000;
        if (t.video) {
            d += QStringLiteral(
                     "filesrc location=%1 ! matroskademux ! vp8dec ! videoconvert ! videoscale ! "
                     "video/x-raw,width=%2,height=%3 ! identity ts-offset=%4 ! queue ! "
                     "mix.sink_%5 ")
                     .arg(quoted(t.media))
                     .arg(tileW)
                     .arg(tileH)
                     .arg(offsetNs)
                     .arg(tiles.indexOf(t.tile));
        } else {
            d += QStringLiteral(
                     "filesrc location=%1 ! oggdemux ! opusdec ! audioconvert ! audioresample ! "
                     "identity ts-offset=%2 ! queue ! amix. ")
                     .arg(quoted(t.media))
                     .arg(offsetNs);
        }
    }
    return d;
}

// Runs the pipeline to its end on a thread of its own: an empty text, or the failure.
QString runPipeline(const QString& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("?");
        if (error) g_error_free(error);
        return why;
    }
    // The parser can return a usable pipeline together with an error for a recoverable problem;
    // the run then goes on.
    if (error) g_error_free(error);
    QString why;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = QStringLiteral("the mixer did not start");
    } else {
        GstBus* bus = gst_element_get_bus(pipeline);
        // No time limit. End of stream arrives only once the file sink has received everything, so
        // the file is complete by then.
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            why = e ? QString::fromUtf8(e->message) : QStringLiteral("the mixer failed");
            if (e) g_error_free(e);
        }
        if (msg) gst_message_unref(msg);
        gst_object_unref(bus);
    }
    // An element must be back in the NULL state before its last reference is dropped; this runs
    // after failures too.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

QCoro::Task<QString> offThread(QString description) {
    base::Promise<QString> answer;
    QThread* worker = QThread::create([answer, description]() mutable {
        const QString why = runPipeline(description);
        // The result is posted to the application's thread, so the promise is resolved there and
        // not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, why]() mutable { answer.resolve(why); },
            Qt::QueuedConnection);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    co_return co_await answer;
}

}  // namespace

QString recordingPostProcessor() {
    return QStandardPaths::findExecutable(QStringLiteral("janus-pp-rec"));
}

QCoro::Task<> mixRecording(QString room, QString folder, QString output) {
    const QString tool = recordingPostProcessor();
    if (tool.isEmpty()) failed(QStringLiteral("janus-pp-rec (Debian janus-tools) is missing."));
    ensureGStreamer();
    const QDir dir(folder);
    QList<Track> tracks;
    QList<QStringList> conversions;
    // Listing by name gives the tiles a repeatable order.
    for (const QString& file :
         dir.entryList(QStringList(QStringLiteral("*.mjr")), QDir::Files, QDir::Name)) {
        // The server names each file after its stream; data channels are left out.
        const bool video = file.contains(QLatin1String("-video-"));
        if (!video && !file.contains(QLatin1String("-audio-"))) continue;
        Track t;
        t.source = dir.filePath(file);
        t.video = video;
        t.media = t.source.chopped(4) + (video ? QStringLiteral(".webm") : QStringLiteral(".opus"));
        t.tile = tileOf(room, file);
        tracks.append(t);
    }
    dropLowLayers(tracks);
    // Built after the low layers are gone, so they are not converted and reports[i] belongs to
    // tracks[i].
    for (const Track& t : std::as_const(tracks)) conversions.append(argumentsOf(t.source, t.media));
    if (tracks.isEmpty()) failed(QStringLiteral("Nothing was recorded."));
    QElapsedTimer took;
    took.start();
    const QList<Report> reports = co_await runAll(tool, conversions);
    const qint64 convertedMs = took.elapsed();
    QString lastFailure;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        tracks[i].startUs = firstWrittenUs(reports[i].output);
        // A stream that never carried a frame leaves nothing to mix; the others still count.
        if (!reports[i].ok || !QFileInfo::exists(tracks[i].media)) {
            if (!reports[i].ok) lastFailure = lastLineOf(reports[i].output);
            // Only marks the track; removing it inside the loop would shift the later tracks
            // against their reports. Since marked tracks go before the pipeline is described,
            // their start times cannot move the origin.
            tracks[i].media.clear();
        }
    }
    tracks.removeIf([](const Track& t) { return t.media.isEmpty(); });
    if (tracks.isEmpty()) {
        failed(lastFailure.isEmpty() ? QStringLiteral("Nothing was recorded.")
                                     : QStringLiteral("janus-pp-rec: ") + lastFailure);
    }
    // The file sink does not create missing folders.
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString description = pipelineFor(tracks, output);
    const QString why = co_await offThread(description);
    if (!why.isEmpty()) {
        // A failed run can leave a partial file behind, which must not pass for a recording.
        QFile::remove(output);
        failed(why);
    }
    base::log(QStringLiteral("[recording] %1 streams turned into media in %2 ms, mixed in %3 ms")
                  .arg(tracks.size())
                  .arg(convertedMs)
                  .arg(took.elapsed() - convertedMs));
}

}  // namespace media_room
