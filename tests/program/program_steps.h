#pragma once

// The steps the program tests share: the members, the store as the backend reads it, signing a
// new instance up with the companion, opening a chat, and what a member sees and hears of a
// call.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "backend/firestore.h"
#include "backend/remote/remote_backend.h"
#include "base/environment.h"
#include "program_driver.h"
#include "testing/wait.h"

namespace program {

inline constexpr int kScreenMs = 60000;
// Joining a room under the sanitizers on a loaded machine.
inline constexpr int kMediaMs = 90000;
// A ring nobody answers ends after the backend's minute.
inline constexpr int kRingMs = 120000;
inline const QString kLinkHost = QStringLiteral("https://web.zelqo.example");

struct Member {
    QString phone;
    QString name;
    QString username;
};

inline const Member kAlice{QStringLiteral("+919800000101"), QStringLiteral("Dr Alice Rao"),
                           QStringLiteral("alice_rao")};
inline const Member kBob{QStringLiteral("+919800000202"), QStringLiteral("Dr Bob Iyer"),
                         QStringLiteral("bob_iyer")};
inline const Member kCarol{QStringLiteral("+919800000303"), QStringLiteral("Dr Carol Das"),
                           QStringLiteral("carol_das")};

// The store, read as the backend reads it: through the backend's server, as its companion.
class Store final {
public:
    explicit Store(const QString& home) : backend_(options(home)) {
        testing_support::await(backend_.open(), 30000);
    }

    QList<backend::DocumentSnapshot> query(const backend::Query& q) {
        std::optional<backend::QuerySnapshot> snap = run(q.get());
        return snap ? snap->docs() : QList<backend::DocumentSnapshot>{};
    }
    backend::Firestore& db() { return backend_.firestore(); }

    QString uidOf(const QString& phone) {
        const auto docs = query(db().collection(QStringLiteral("users"))
                                    .whereEqualTo(QStringLiteral("phoneE164"), phone));
        return docs.isEmpty() ? QString() : docs.first().id();
    }

    // Bodies of the messages of the chats that `uid` is in, by sender.
    QStringList messagesOf(const QString& uid) {
        QStringList out;
        const auto chats = query(db().collection(QStringLiteral("chats"))
                                     .whereArrayContains(QStringLiteral("memberIds"), uid));
        for (const auto& chat : chats) {
            for (const auto& m :
                 query(db().collection(QStringLiteral("chats/") + chat.id() + "/messages"))) {
                out.append(m.get(QStringLiteral("senderId")).toString() + u':' +
                           m.get(QStringLiteral("body")).toString());
            }
        }
        return out;
    }

private:
    template <typename T>
    std::optional<T> run(QCoro::Task<T> task) {
        try {
            return testing_support::await(std::move(task), 20000);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    static backend::remote::ServerLink::Options options(const QString& home) {
        backend::remote::ServerLink::Options o;
        o.backendFolder = home + QStringLiteral("/.zelqo-local-backend");
        o.companion = true;
        return o;
    }

    base::Environment env_;
    base::Environment::Scope scope_{env_};
    backend::remote::RemoteBackend backend_;
};

// Instances with these labels on one home folder: the others start once the first has made the
// backend's folder and store (two first starts at the same instant once left one at a blank
// start-up).
std::vector<std::unique_ptr<Instance>> startInstances(const QStringList& labels,
                                                      const QString& home, const QString& root);
// Pairs a new instance as the member's phone would, fills in the profile form, and lets the
// member in at the verification gate.
void signUp(const Instance& app, const QString& home, const Member& m);
// Opens the direct chat with `other` through the program's own link.
void openChat(const Instance& app, const Member& other);
void send(const Instance& app, const QString& text);
// The largest picture of a participant on the call screen: the other member's.
std::optional<QRect> remoteVideo(const Instance& app);
// Whether the other member's picture changes between two looks: a moving test pattern does,
// a frozen or missing one does not.
bool videoMoves(const Instance& app);
// How many pictures on the call screen change between two looks.
int movingPictures(const Instance& app);
// Each side sees the other's picture move and hears the other's tone (heard since the log
// lines given: each room starts its hearing anew).
void expectMediaBothWays(const Instance& a, qsizetype aFrom, const Instance& b, qsizetype bFrom);
// The caller rings the callee from their open chat for a video call, the callee answers, and
// each sees the other's picture move and hears the other.
void ringAndAnswer(const Instance& caller, const Instance& callee);
// The caller ends the call: both leave the call screen.
void endCall(const Instance& caller, const Instance& callee);
// The host starts the meeting whose lobby is shown and is taken into its room.
void startFromLobby(const Instance& host);
// A meeting scheduled with a passcode: its lobby's link and its code.
struct PasscodeMeeting {
    QString link;
    QString code;
};
// From home, the host schedules a meeting with a passcode and opens its lobby.
void scheduleWithPasscode(const Instance& host, PasscodeMeeting* meeting);
// A member who was not invited opens the meeting's link, types its code and is in the room.
void joinWithPasscode(const Instance& app, const PasscodeMeeting& meeting);
// A button of the room's own bar (the microphone's "Mute"/"Unmute", the camera's "Stop"/"Video").
Match barButton(const QString& text);
// Whether `app` hears `uid` since the log line given: each stream is logged once, when its
// first sound arrives, with the participant it comes from.
bool hears(const Instance& app, const QString& uid, qsizetype from);
// Holds while nothing of `uid` is heard for `ms`.
bool hearsNothingOf(const Instance& app, const QString& uid, qsizetype from, int ms);

}  // namespace program
