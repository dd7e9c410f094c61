#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "media_room/call_token.h"

namespace media_room {

// The gate's judgement of one participant's connection to the media server. The connection
// stands for the one admission its first token names: every request must carry a token of that
// admission (a renewal of it is taken up), the gate puts in the server token that stands for it
// (which the participant never holds), and a handle's join gets its feed id and display from
// that admission, never from the participant. Each request is read once (gate_reader.h), judged
// and forwarded as the gate writes it anew; it acts only on the connection's own sessions and
// handles, and asks only what a participant may: join, publish, subscribe and leave. Who is in
// a room, whether it exists, kicks, moderation, recording and the allowed list are the
// stand-in's alone, which asks the server past the gate.
class GateJudge final {
public:
    // A passport this far past its expiry still counts (its holder renews well before).
    static constexpr qint64 kExpiryGraceSeconds = 30;

    // What becomes of one message: forwarded to the server as `forward`, or answered in its
    // place with `answer`.
    struct Verdict {
        std::optional<QByteArray> forward;
        QJsonObject answer;
    };

    // `tokenSecret` is the server's: what makes the gate's keys and the server tokens.
    explicit GateJudge(QByteArray tokenSecret,
                       std::function<qint64()> nowSeconds = &GateJudge::systemSeconds);

    [[nodiscard]] Verdict judge(const QByteArray& text);
    // What the server answered the connection: its sessions and handles.
    void heard(const QByteArray& text);

    // The admission the connection stands for, once its first token was taken.
    [[nodiscard]] const std::optional<RoomIdentity>& admission() const { return admission_; }

    [[nodiscard]] static qint64 systemSeconds();

private:
    enum class Opens { Session, Handle };
    [[nodiscard]] std::optional<QString> takeToken(const QJsonObject& request);
    [[nodiscard]] std::optional<QJsonObject> judgeBody(const QJsonObject& body, QString& why);

    const QByteArray secret_;
    const std::function<qint64()> nowSeconds_;
    std::optional<RoomIdentity> admission_;
    QString serverToken_;
    QSet<qint64> sessions_;
    QSet<qint64> handles_;
    // Requests that open a session or a handle, by transaction, until answered.
    QHash<QString, Opens> opening_;
};

// The plugin's error code in a refusal of the gate.
inline constexpr int kGateRefused = 403;

}  // namespace media_room
