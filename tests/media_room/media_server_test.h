#pragma once

// What the media room tests share: one media server per test program on loopback, admissions
// signed with one test key, the other participant in a process of its own, and what a room
// reports.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "base/errors.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/janus_room.h"
#include "media_room/media_server.h"
#include "media_room/room_admin.h"
#include "media_room/video_track.h"
#include "testing/wait.h"

namespace media_room_testing {

using namespace media_room;
using testing_support::await;
using testing_support::waitUntil;

// Generous: these run next to other test programs, under the sanitizers.
constexpr int kJoinTimeoutMs = 60000;
constexpr int kMediaTimeoutMs = 60000;

// One media server for the whole program, in a temporary folder, on loopback.
class MediaServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        server_ = new MediaServer(folder_->path() + "/media", nullptr, 1);
        await(server_->attachOrStart(), 30000);
    }
    static void TearDownTestSuite() {
        if (qEnvironmentVariableIsSet("ZELQO_KEEP_SERVER_LOG"))
            QFile::copy(folder_->path() + "/media/server.log",
                        qEnvironmentVariable("ZELQO_KEEP_SERVER_LOG"));
        delete server_;
        delete folder_;
    }

    static RoomPass admit(const RoomGrant& g) { return await(admin().admit(g)); }
    static QString token(const QString& room, const QString& uid, qint64 lifetime = 600) {
        return admit(grant(room, uid, lifetime)).token;
    }
    static RoomAdmin admin() { return RoomAdmin(server_->access(), signer()); }
    static QString url() { return server_->access().url; }

public:
    static JanusRoom::Options testMediaOptions(const QString& pattern, int tone) {
        return testMedia(pattern, tone);
    }
    static const RoomIdentitySigner& signer() {
        static const RoomIdentitySigner key = RoomIdentitySigner::generate();
        return key;
    }
    // The server token the gate opens the server with for `token` (a participant never has it).
    static QString serverTokenFor(const QString& token) {
        return serverTokenOf(server_->access().tokenSecret, CallToken::decode(token)->passport);
    }
    // `uid` let into `room` under `feed` (a new one when empty).
    static RoomGrant grant(const QString& room, const QString& uid, qint64 lifetime = 600,
                           const QString& feed = {}) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return RoomGrant{"room-secret-" + room,
                         RoomIdentity{uid, "Dr " + uid, "participant", room,
                                      feed.isEmpty() ? "feed-" + base::randomId(10) : feed, now,
                                      now + lifetime}};
    }

protected:
    static JanusRoom::Options testMedia(const QString& pattern, int tone) {
        JanusRoom::Options o;
        o.sources.testMedia = true;
        o.sources.testPattern = pattern;
        o.sources.toneHz = tone;
        o.playAudio = false;
        return o;
    }
    static inline QTemporaryDir* folder_ = nullptr;
    static inline MediaServer* server_ = nullptr;
};

// The other participant, in its own process; it reports events line by line.
class PeerProcess final {
public:
    PeerProcess(const QString& url, const QString& token, const QStringList& extra) {
        process_.setProgram(QString::fromUtf8(ZELQO_ROOM_PEER));
        process_.setArguments(QStringList{"--url", url, "--token", token} + extra);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start();
    }
    ~PeerProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("leave\n");
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void command(const QString& line) { process_.write((line + "\n").toUtf8()); }
    [[nodiscard]] const QStringList& lines() const { return lines_; }
    [[nodiscard]] bool saw(const QString& prefix) const {
        for (const QString& l : lines_) {
            if (l.startsWith(prefix)) return true;
        }
        return false;
    }
    [[nodiscard]] QStringList starting(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines_) {
            if (l.startsWith(prefix)) out.append(l);
        }
        return out;
    }
    // The latest "stats <id> frames=N audio_ms=M" figures.
    [[nodiscard]] std::pair<qint64, qint64> stats() const {
        for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
            if (!lines_[i].startsWith("stats ")) continue;
            const QStringList parts = lines_[i].split(' ');
            return {parts.value(2).section('=', 1).toLongLong(),
                    parts.value(3).section('=', 1).toLongLong()};
        }
        return {0, 0};
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QStringList lines_;
};

struct Received {
    QStringList joined;
    QStringList left;
    QList<std::pair<QString, QString>> data;  // sender, payload
    QStringList topics;
    QList<QStringList> speakers;  // every list of active speakers reported
};

inline void record(Room& room, Received& into) {
    QObject::connect(&room, &Room::event, &room, [&into](const RoomEvent& e) {
        if (e.type == RoomEvent::Type::ParticipantConnected) into.joined.append(e.participant);
        if (e.type == RoomEvent::Type::ParticipantDisconnected) into.left.append(e.participant);
        if (e.type == RoomEvent::Type::ActiveSpeakersChanged) into.speakers.append(e.speakers);
        if (e.type == RoomEvent::Type::DataReceived) {
            into.data.append({e.participant, QString::fromUtf8(e.data)});
            into.topics.append(e.topic);
        }
    });
}

// Looking counts: the track is shown as a tile would show it (the room sends no video that
// no view shows).
inline qint64 framesFrom(const Room& room, const QString& identity, TrackSource source,
                         QSize view = {160, 90}) {
    for (const Participant& p : room.remoteParticipants()) {
        if (p.identity != identity) continue;
        if (const TrackPublication* t = p.track(source)) {
            if (auto v = room.videoTrack(t->sid)) {
                v->setViewSize(view);
                return v->frameCount();
            }
        }
    }
    return 0;
}

inline qint64 audioFrom(const JanusRoom& room, const QString& identity) {
    for (const Participant& p : room.remoteParticipants()) {
        if (p.identity != identity) continue;
        if (const TrackPublication* t = p.track(TrackSource::Microphone))
            return room.audioReceivedMs(t->sid);
    }
    return 0;
}

// The token with its passport's claims changed and the old signature and key kept, as a
// modified client would send it.
inline QString rewrite(const QString& token, const std::function<void(QJsonObject&)>& change) {
    CallToken t = *CallToken::decode(token);
    const QByteArray text = t.passport.toLatin1();
    const qsizetype dot = text.indexOf('.');
    QJsonObject claims = QJsonDocument::fromJson(
                             QByteArray::fromBase64(text.left(dot), QByteArray::Base64UrlEncoding))
                             .object();
    change(claims);
    t.passport = QString::fromLatin1(
        QJsonDocument(claims)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
        text.mid(dot));
    return t.encode();
}

inline QString failureOf(QCoro::Task<>&& task) {
    try {
        await(std::move(task), kJoinTimeoutMs);
    } catch (const std::exception& e) {
        return base::errorText(e);
    }
    return {};
}

}  // namespace media_room_testing
