#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/subscription.h"

namespace backend {
class Backend;
class DocumentSnapshot;
struct AuthUser;
}  // namespace backend

namespace platform {
class ContactsProvider;
class KeyValueBox;
class KeyValueBoxes;
}  // namespace platform

// The signed-in member's phone book as an index from phone key to the name the member saved.
// It is filled from the device's own phone book (cached in the "contact_book" box) and, on
// the desktop, from the phone-book document the member's phone keeps. One process-wide
// instance; screens ask nameFor() before they fall back to a profile's display name.
class ContactBook final : public QObject {
    Q_OBJECT
public:
    ContactBook();
    ~ContactBook() override;

    [[nodiscard]] static ContactBook& instance();

    // Opens the box once and loads its entries.
    QCoro::Task<> init();
    // Rebuilds the index from the device's phone book, asking for the permission when
    // needed; true when it was rebuilt.
    QCoro::Task<bool> syncIfAllowed(bool forcePrompt = false);
    // The same, but only when the permission is already granted: it never prompts.
    QCoro::Task<bool> resyncFromOs();
    // Follows the phone-book document of whoever is signed in. Another account's names are
    // dropped as soon as that account goes away.
    QCoro::Task<> startDesktopSubscription();

    // The saved name for a number, or none (also for an empty number or one without a key).
    [[nodiscard]] std::optional<QString> nameFor(const QString& phone) const;
    // Every phone key, in the index's order.
    [[nodiscard]] QStringList allKnownPhones() const { return order_; }
    [[nodiscard]] bool hasAsked() const;
    [[nodiscard]] int size() const { return int(order_.size()); }

    // Ends the document subscription and the sign-in listener; no change is told afterwards.
    void dispose();

signals:
    // After a sync from the device, after each phone-book document that carries data, and
    // when the signed-in account goes away.
    void changed();

private:
    using Entries = QList<QPair<QString, QString>>;

    static std::optional<QString> normalise(const QString& phone);
    void replaceIndex(const Entries& entries);
    void clearIndex();
    void notify();
    void onAuthState(const std::optional<backend::AuthUser>& user);
    void onPhoneBookDocument(const QString& uid, const backend::DocumentSnapshot& snap);

    backend::Backend& backend_;
    platform::KeyValueBoxes& boxes_;
    platform::ContactsProvider& contacts_;

    std::shared_ptr<platform::KeyValueBox> box_;
    QStringList order_;
    QHash<QString, QString> names_;

    base::Subscription authSub_;
    base::Subscription documentSub_;
    bool seenAuthState_ = false;
    std::optional<QString> signedInUid_;
    // A phone-book document of the signed-in account has filled the index: on the desktop it
    // is the authoritative source, so a late box load does not replace it.
    bool documentLoaded_ = false;
    bool disposed_ = false;
};
