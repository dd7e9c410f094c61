#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_user.h"
#include "features/chat/chat_route_args.h"

enum class ThemeMode;

// The settings hub's live values (the signed-in user's profile, the theme mode) and its
// actions that reach the backend: the support chat, the invitation, the phone-book sync.
// SettingsScreen owns it.
class SettingsHubState final : public QObject {
    Q_OBJECT
public:
    static constexpr char kSupportUsername[] = "admin";

    explicit SettingsHubState(QObject* parent = nullptr);
    ~SettingsHubState() override;

    [[nodiscard]] const std::optional<FsUser>& me() const { return me_; }
    [[nodiscard]] ThemeMode themeMode() const;
    [[nodiscard]] QCoro::Task<> setThemeMode(ThemeMode mode);

    // The direct chat with the support account, or none when no account holds its name.
    [[nodiscard]] QCoro::Task<std::optional<ChatRouteArgs>> supportChat();
    // The invitation with my handle; none when my profile cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> inviteText();
    // The phone book's sync, and the message that tells how it went.
    [[nodiscard]] QCoro::Task<QString> syncContacts();

signals:
    void meChanged();
    void themeModeChanged();

private:
    std::optional<FsUser> me_;
    base::Subscription meSub_;
};
