#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_user.h"

// What the account page shows of the account, live: the number it is signed in with and the
// privacy choices others are served. Follows the sign-in and my user document, so that a
// change of number made here or on another computer shows at once. Owned by AccountScreen.
class AccountState final : public QObject {
    Q_OBJECT
public:
    explicit AccountState(QObject* parent = nullptr);

    // The number, or "—" when the account has none.
    [[nodiscard]] QString number() const;
    // The account's modes once my document is read; this computer's copy until then.
    [[nodiscard]] QString lastSeenMode() const;
    [[nodiscard]] QString statusMode() const;

signals:
    void changed();

private:
    void onSignIn(const std::optional<QString>& number);
    void onDocument(const std::optional<FsUser>& me);

    // What the sign-in says, none while nobody is signed in, and the number last shown. A
    // change of either source shows: the sign-in's own when this computer made the change, the
    // document's (only the account's verified number can be written there) when another one
    // did, as this computer's sign-in keeps the number it started with.
    std::optional<QString> signInNumber_;
    std::optional<QString> documentNumber_;
    QString shown_;
    std::optional<AccountPrivacy> privacy_;
    base::Subscription auth_;
    base::Subscription me_;
};
