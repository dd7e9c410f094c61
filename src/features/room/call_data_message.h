#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "features/room/whiteboard_stroke.h"

// One in-call data message: a chat line, a reaction, the board opened or closed, a finished
// stroke or the board cleared. The wire form is one UTF-8 JSON object with the kind in "t"
// first; other clients of the same backend read it, so its keys and their order are fixed.
struct CallDataMessage final {
    enum class Kind { Chat, Reaction, WhiteboardOpen, Stroke, WhiteboardClear };

    static inline const QString kTopic = QStringLiteral("zelqo");
    // What a receiver accepts at most; the room refuses larger messages anyway.
    static constexpr qsizetype kMaxPayloadBytes = 64 * 1024;
    static constexpr qsizetype kMaxChatChars = 4000;
    static constexpr qsizetype kMaxEmojiChars = 16;

    Kind kind = Kind::Chat;
    QString text;  // the chat line or the emoji
    // The sender's own name for itself ("n"); empty when the message had none.
    QString name;
    bool open = false;  // the board, for WhiteboardOpen
    WhiteboardStroke stroke;

    [[nodiscard]] static CallDataMessage chat(QString text, QString name);
    [[nodiscard]] static CallDataMessage reaction(QString emoji, QString name);
    [[nodiscard]] static CallDataMessage whiteboardOpen(bool open, QString name);
    [[nodiscard]] static CallDataMessage strokeDone(WhiteboardStroke stroke);
    [[nodiscard]] static CallDataMessage whiteboardClear();

    [[nodiscard]] QByteArray encode() const;
    // None for anything a receiver drops: not UTF-8, not a JSON object, a key of the wrong
    // type, an unknown or missing kind, an empty chat line, a board message without its
    // "open", or more than the limits above.
    // A reaction without an emoji reads as 👍.
    [[nodiscard]] static std::optional<CallDataMessage> decode(const QByteArray& payload);

    bool operator==(const CallDataMessage&) const = default;
};
