#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "ui/glyphs.h"

// What the long press on a chat row offers, and the operations behind each entry.
enum class ChatAction { Mute, Unmute, Clear, Leave, Delete, Block };

struct ChatActionEntry final {
    ChatAction action;
    QString title;
    QString subtitle;
    ui::Glyph icon;
    bool destructive = false;
};

struct ChatConfirmation final {
    QString title;
    QString text;
    QString confirmLabel;
};

class ChatActions final {
public:
    ChatActions() = delete;

    static constexpr qint64 kMuteSeconds = 31536000;  // 365 days

    // Mute and clear; then leave (a group) or delete; then block, for a chat with a known peer
    // that is not a group.
    // A muted chat offers "Unmute notifications" in place of the mute.
    [[nodiscard]] static QList<ChatActionEntry> entries(bool isGroup, bool hasPeer,
                                                        bool muted = false);
    // The line under the sheet's title.
    [[nodiscard]] static QString sheetSubtitle(bool isGroup, int memberCount);
    // None: the action runs without asking.
    [[nodiscard]] static std::optional<ChatConfirmation> confirmation(ChatAction action,
                                                                      const QString& rowTitle);
    [[nodiscard]] static QString doneText(ChatAction action);
    [[nodiscard]] static QString failureText(const QString& error) {
        return QStringLiteral("Failed: ") + error;
    }

    // The steps of the action, in order and each awaited; the first failure stops it and is
    // thrown (the steps already done stay done).
    [[nodiscard]] static QCoro::Task<> run(ChatAction action, QString chatId,
                                           std::optional<QString> peerUid);

private:
    [[nodiscard]] static QCoro::Task<> leaveGroup(QString chatId);
};
