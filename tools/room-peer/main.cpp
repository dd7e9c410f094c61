// zelqo-room-peer: one participant of a media room, driven from the terminal or by a test. It
// joins with a server address and an access token, publishes generated test media (a pattern
// and a tone) or nothing, and reports what happens as one line per event on stdout:
//   connected <ms> | joined <id> <ms> | left <id> | subscribed <id> <source> | data <id> <topic>
//   <text> stats <id> frames=<n> audio_ms=<n> | published <source> | error <text> |
//   disconnected [removed] | first_video <id> <ms since joining> | latency_us <n> (a "t=<µs>"
//   message from "ping") | layer <id> <camera|camera_low|-> (with the stats) |
//   mic raw=<dBFS> sent=<dBFS> | reconnecting | reconnected
// Every remote camera is shown as a thumbnail (160x90, or --view) unless told otherwise.
// Commands on stdin: "send <text>", "ping <count>" (that many stamped messages, 20 ms apart),
// "mic on|off", "camera on|off", "snapshot <png>", "view <id> <width>x<height>" (the size
// that participant's camera is shown at; 0x0 hides it), "cut sub|pub" (the media of that
// connection stops as on a dead network), "rejoin" (leave and join again with the same
// token), "leave".
#include <unistd.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSize>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "base/async.h"
#include "base/errors.h"
#include "media_room/janus_room.h"
#include "media_room/video_track.h"

using namespace media_room;

namespace {

// Runs one room participant on the Qt event loop, fed by three sources: room events, a 250 ms
// statistics timer and lines arriving on stdin. Parsed options go into a Peer whose start()
// launches the join coroutine; statistics begin once the join and the initial publishing are
// through. Each stdin line is split into a verb and its arguments and acts on the room, mostly as
// a detached coroutine, so the loop keeps turning while an operation is pending. Outcomes meet
// again in one line printer. This helper supplies the stamp that pings carry and receivers
// subtract: it counts from the system clock's epoch, so values from two processes can be compared.
qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Flushes after each line because stdout is block-buffered when it is a pipe; without it a test
// reading the events would see them late and in bursts.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Owns the room and everything that drives it. It has to be built after the application object and
// destroyed before it, since its timer and socket notifier depend on Qt's event handling; main()
// gets this from declaration order.
class Peer final : public QObject {
public:
    Peer(JanusRoom::Options options, QString url, QString token, bool mic, bool camera,
         bool echoCancellation)
        : room_(std::move(options)),
          url_(std::move(url)),
          token_(std::move(token)),
          mic_(mic),
          camera_(camera),
          echoCancellation_(echoCancellation) {
        // Connected before start() can run, so events raised while the join is still under way are
        // printed too.
        QObject::connect(&room_, &Room::event, this, [this](const RoomEvent& e) { onEvent(e); });
        stats_.setInterval(250);
        QObject::connect(&stats_, &QTimer::timeout, this, [this] { printStats(); });
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        QObject::connect(input_, &QSocketNotifier::activated, this, [this] { readCommand(); });
    }

    // Returns without waiting for the join; the rest of the coroutine is resumed from the event
    // loop, so app.exec() must follow.
    void start() { base::runDetached(run(this), QStringLiteral("[peer] join ")); }
    // Sets the size used for participants that have no entry of their own in views_.
    void setView(QSize size) { view_ = size; }

private:
    // Joins, publishes what the options ask for, then starts the statistics. A failure is printed
    // as an error line and ends only this attempt: the process stays up and still takes commands,
    // "rejoin" among them.
    static QCoro::Task<> run(Peer* self) {
        // Started before connecting, so "connected" includes the time the connection took. A
        // rejoin restarts it, and later "joined" times count from the new attempt.
        self->sinceJoin_.start();
        try {
            co_await self->room_.connectToRoom(self->url_, self->token_);
            say(QStringLiteral("connected %1").arg(self->sinceJoin_.elapsed()));
            // toggle() catches its own errors, so a microphone that cannot be published does not
            // keep the camera or the statistics from starting.
            if (self->mic_) co_await self->toggle(QStringLiteral("mic"), true);
            if (self->camera_) co_await self->toggle(QStringLiteral("camera"), true);
            self->stats_.start();
        } catch (const std::exception& e) {
            say(QStringLiteral("error ") + base::errorText(e));
        }
    }

    // Waits for the disconnect to finish before joining with the same token. Statistics stay off
    // in between and come back only when run() gets through. run() publishes by the startup
    // options, not by later "mic" or "camera" commands.
    static QCoro::Task<> rejoin(Peer* self) {
        self->stats_.stop();
        co_await self->room_.disconnectFromRoom();
        co_await run(self);
    }

    // Takes the name by value: the coroutine keeps its own copy, whereas the string in handle() is
    // gone once this suspends and the caller returns.
    QCoro::Task<> toggle(QString what, bool on) {
        try {
            if (what == QLatin1String("mic")) {
                AudioCaptureOptions audio;
                audio.echoCancellation = echoCancellation_;
                co_await room_.setMicrophoneEnabled(on, audio);
            } else {
                co_await room_.setCameraEnabled(on);
            }
            say((on ? QStringLiteral("published ") : QStringLiteral("unpublished ")) + what);
        } catch (const std::exception& e) {
            say(QStringLiteral("error ") + base::errorText(e));
        }
    }

    // Turns room events into output lines. Types without a case are dropped silently, and a
    // disconnect does not end the process.
    void onEvent(const RoomEvent& e) {
        switch (e.type) {
            case RoomEvent::Type::ParticipantConnected:
                say(QStringLiteral("joined %1 %2").arg(e.participant).arg(sinceJoin_.elapsed()));
                break;
            case RoomEvent::Type::ParticipantDisconnected:
                say(QStringLiteral("left ") + e.participant);
                break;
            case RoomEvent::Type::TrackSubscribed:
                say(QStringLiteral("subscribed %1 %2")
                        .arg(e.participant, sourceName(e.track.source)));
                if (e.track.kind() == TrackKind::Video) {
                    say(QStringLiteral("first_video %1 %2")
                            .arg(e.participant)
                            .arg(sinceJoin_.elapsed()));
                }
                break;
            case RoomEvent::Type::DataReceived:
                if (e.data.startsWith("t=")) {
                    // Skips the two characters "t=" and subtracts the sender's stamp: "t=1000000"
                    // handled at 1004500 prints 4500. Between two machines the figure also
                    // contains the difference of their clocks.
                    say(QStringLiteral("latency_us %1").arg(nowUs() - e.data.mid(2).toLongLong()));
                } else {
                    // The three strings are filled in by one call, in a single pass, so a received
                    // text that itself contains "%1" is printed unchanged.
                    say(QStringLiteral("data %1 %2 %3")
                            .arg(e.participant, e.topic, QString::fromUtf8(e.data)));
                }
                break;
            case RoomEvent::Type::Disconnected:
                say(e.reason == DisconnectReason::Removed ? QStringLiteral("disconnected removed")
                    : e.reason == DisconnectReason::RoomClosed
                        ? QStringLiteral("disconnected closed")
                        : QStringLiteral("disconnected"));
                break;
            case RoomEvent::Type::Reconnecting:
                say(QStringLiteral("reconnecting"));
                break;
            case RoomEvent::Type::Reconnected:
                say(QStringLiteral("reconnected"));
                break;
            default:
                break;
        }
    }

    // Prints one line per remote participant, summing frames over their video tracks and
    // milliseconds over their audio tracks.
    void printStats() {
        for (const Participant& p : room_.remoteParticipants()) {
            qint64 frames = 0;
            qint64 audio = 0;
            QString layer = QStringLiteral("-");
            for (const TrackPublication& t : p.tracks) {
                auto v = room_.videoTrack(t.sid);
                if (v && t.kind() == TrackKind::Video) {
                    frames += v->frameCount();
                    // As a tile would show it.
                    v->setViewSize(views_.value(p.identity, view_));
                }
                // The dash stays when there is no camera track or the room names no layer for it
                // yet.
                if (t.source == TrackSource::Camera && !room_.layerOf(t.sid).isEmpty())
                    layer = room_.layerOf(t.sid);
                if (t.kind() == TrackKind::Audio) audio += room_.audioReceivedMs(t.sid);
            }
            say(QStringLiteral("stats %1 frames=%2 audio_ms=%3 layer=%4")
                    .arg(p.identity)
                    .arg(frames)
                    .arg(audio)
                    .arg(layer));
        }
        // Follows the startup option, not the present state, so these lines continue after "mic
        // off".
        if (mic_) {
            // One decimal each: a level of -23.46 is printed as -23.5.
            const auto [raw, sent] = room_.micLevels();
            say(QStringLiteral("mic raw=%1 sent=%2").arg(raw, 0, 'f', 1).arg(sent, 0, 'f', 1));
        }
    }

    // Reads once per activation; if more input is waiting, the notifier fires again. A read may
    // end in the middle of a line, so bytes collect in pending_ until a newline arrives.
    void readCommand() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would keep
            // firing. Closing stdin therefore acts as "leave", which lets a test end the peer by
            // closing the pipe.
            input_->setEnabled(false);
            leave();
            return;
        }
        pending_.append(buffer, qsizetype(n));
        qsizetype end;
        // Handles every complete line and keeps the tail. "pi" followed by "ng 3\nmic on\nse" runs
        // "ping 3" and "mic on" and leaves "se". Decoding a whole line at a time also keeps a
        // multi-byte character intact when two reads split it.
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            handle(line);
        }
    }

    void handle(const QString& line) {
        const QString verb = line.section(u' ', 0, 0);
        // Everything after the first space, so the text of "send a b" keeps its inner spaces. An
        // unknown verb is ignored without a message.
        const QString rest = line.section(u' ', 1);
        if (verb == QLatin1String("send")) {
            base::runDetached(room_.publishData(rest.toUtf8(), QStringLiteral("zelqo")),
                              QStringLiteral("[peer] send "));
        } else if (verb == QLatin1String("ping")) {
            // Text that is not a number converts to 0, and nothing is sent.
            pings_ = rest.toInt();
            ping();
        } else if (verb == QLatin1String("mic") || verb == QLatin1String("camera")) {
            // Any argument other than "on" switches the source off.
            base::runDetached(toggle(verb, rest == QLatin1String("on")),
                              QStringLiteral("[peer] toggle "));
        } else if (verb == QLatin1String("snapshot")) {
            for (const Participant& p : room_.remoteParticipants()) {
                if (const TrackPublication* t = p.track(TrackSource::Camera)) {
                    if (auto v = room_.videoTrack(t->sid)) v->frame().save(rest);
                }
            }
            say(QStringLiteral("saved ") + rest);
        } else if (verb == QLatin1String("rejoin")) {
            base::runDetached(rejoin(this), QStringLiteral("[peer] rejoin "));
        } else if (verb == QLatin1String("view")) {
            const QString size = rest.section(u' ', 1, 1);
            // "view bob 320x180" stores 320 by 180 under "bob". A missing or unreadable size
            // becomes 0x0, which hides the camera. The entry may be made before that participant
            // joins, and it outlives a rejoin.
            views_.insert(rest.section(u' ', 0, 0), QSize(size.section(u'x', 0, 0).toInt(),
                                                          size.section(u'x', 1, 1).toInt()));
        } else if (verb == QLatin1String("cut")) {
            // Any argument other than "sub" selects the publishing connection.
            room_.cutConnectionForTest(rest == QLatin1String("sub"));
        } else if (verb == QLatin1String("leave")) {
            leave();
        }
    }

    // Sends one message and schedules the next. With a count of 3 the test sees 3, 2 and 1,
    // sending each time, then 0 and stops. The stamp is taken just before publishing, so waiting
    // between messages is not measured.
    void ping() {
        if (pings_-- <= 0) return;
        base::runDetached(
            room_.publishData("t=" + QByteArray::number(nowUs()), QStringLiteral("zelqo")),
            QStringLiteral("[peer] ping "));
        QTimer::singleShot(20, this, [this] { ping(); });
    }

    void leave() {
        stats_.stop();
        base::runDetached(room_.disconnectFromRoom(), QStringLiteral("[peer] leave "));
        say(QStringLiteral("bye"));
        // Quits from the event loop rather than at once, so the current handler finishes first:
        // commands behind "leave" in the same read are still handled.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    JanusRoom room_;
    const QString url_;
    const QString token_;
    const bool mic_;
    const bool camera_;
    const bool echoCancellation_;
    // Sizes set by "view", keyed by participant identity; view_ is the fallback.
    QHash<QString, QSize> views_;
    QSize view_{160, 90};
    QTimer stats_;
    QSocketNotifier* input_ = nullptr;
    // Bytes of a line whose newline has not arrived yet.
    QByteArray pending_;
    QElapsedTimer sinceJoin_;
    // Messages still to be sent by ping(); ends at -1 after a run.
    int pings_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("url"), QStringLiteral("Media server address."), QStringLiteral("url")});
    parser.addOption(
        {QStringLiteral("token"), QStringLiteral("Room access token."), QStringLiteral("token")});
    parser.addOption({QStringLiteral("pattern"), QStringLiteral("Test pattern."),
                      QStringLiteral("name"), QStringLiteral("smpte")});
    parser.addOption({QStringLiteral("tone"), QStringLiteral("Tone in Hz."), QStringLiteral("hz"),
                      QStringLiteral("440")});
    parser.addOption({QStringLiteral("ignore-removal"),
                      QStringLiteral("Stay as if the server had not put this participant out "
                                     "(acts as a modified client).")});
    parser.addOption({QStringLiteral("mic"), QStringLiteral("Publish the tone.")});
    parser.addOption({QStringLiteral("spurts"),
                      QStringLiteral("The tone comes in spurts with pauses, as speech does.")});
    parser.addOption({QStringLiteral("camera"), QStringLiteral("Publish the pattern.")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Camera size."), QStringLiteral("WxH"),
                      QStringLiteral("640x360")});
    parser.addOption({QStringLiteral("fps"), QStringLiteral("Camera frame rate."),
                      QStringLiteral("n"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("view"),
                      QStringLiteral("The size every remote camera is shown at."),
                      QStringLiteral("WxH"), QStringLiteral("160x90")});
    parser.addOption({QStringLiteral("echo"),
                      QStringLiteral("The microphone hears the playback (an echo path).")});
    parser.addOption(
        {QStringLiteral("no-echo-cancellation"), QStringLiteral("Leave echo cancellation off.")});
    parser.addOption({QStringLiteral("play"),
                      QStringLiteral("Play the others' sound on the sound output, as the program "
                                     "does (it plays to nothing where there is none).")});
    parser.process(app);
    JanusRoom::Options options;
    // Set whatever the options say, so this tool publishes generated media rather than a real
    // microphone or camera.
    options.sources.testMedia = true;
    options.sources.testPattern = parser.value(QStringLiteral("pattern"));
    options.sources.toneHz = parser.value(QStringLiteral("tone")).toInt();
    options.sources.echoPath = parser.isSet(QStringLiteral("echo"));
    options.sources.toneSpurts = parser.isSet(QStringLiteral("spurts"));
    options.playAudio = parser.isSet(QStringLiteral("play"));
    options.ignoreRemoval = parser.isSet(QStringLiteral("ignore-removal"));
    const QString size = parser.value(QStringLiteral("size"));
    // "640x360" splits at the "x" into 640 and 360; a part that is not a number becomes 0.
    options.width = size.section(u'x', 0, 0).toInt();
    options.height = size.section(u'x', 1, 1).toInt();
    options.frameRate = parser.value(QStringLiteral("fps")).toInt();
    Peer peer(options, parser.value(QStringLiteral("url")), parser.value(QStringLiteral("token")),
              parser.isSet(QStringLiteral("mic")), parser.isSet(QStringLiteral("camera")),
              !parser.isSet(QStringLiteral("no-echo-cancellation")));
    const QString view = parser.value(QStringLiteral("view"));
    // Set before start(), so the first statistics tick already asks for this size.
    peer.setView(QSize(view.section(u'x', 0, 0).toInt(), view.section(u'x', 1, 1).toInt()));
    peer.start();
    return app.exec();
}
