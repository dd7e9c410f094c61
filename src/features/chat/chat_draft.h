#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/timer.h"

namespace platform {
class PreferencesStore;
}  // namespace platform

// The unsent text of one conversation for the signed-in member, kept in the preferences
// store so that it outlives the chat's closing and the program's quitting. The conversation
// owns it; edits are written after a short quiet, and a pending one at the latest when it
// goes. A blank text leaves no draft.
class ChatDraft final : public QObject {
public:
    static constexpr base::Millis kQuiet{500};

    // No uid (nobody signed in) keeps nothing.
    ChatDraft(const QString& uid, const QString& chatId, QObject* parent = nullptr);
    ~ChatDraft() override;

    // The stored draft; empty when there is none.
    [[nodiscard]] QString text() const;
    void edit(const QString& text);
    // The text was sent: the draft goes at once.
    void clear();

    // "chat_draft.<uid>.<chat id>".
    [[nodiscard]] static QString keyFor(const QString& uid, const QString& chatId);

private:
    void write();

    platform::PreferencesStore& store_;
    const QString key_;
    std::optional<QString> pending_;
    base::Timer quiet_;
};
