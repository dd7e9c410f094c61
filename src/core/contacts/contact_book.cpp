/*
 * Keeps an in-memory index from phone digits to saved names, fed from the cached box, the device's
 * phone book and the signed-in account's Firestore document. init() loads the cache,
 * syncIfAllowed() rereads the device and rewrites the box before it swaps the index, and the
 * desktop subscription follows sign-in and the document without writing to the box. Keys from the
 * box and the document are used as they stand, so they must already have the form normalise()
 * produces. Coroutines hold a QPointer, because the object may be destroyed while they are
 * suspended.
 */
#include "core/contacts/contact_book.h"

#include <QPointer>
#include <QSet>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"
#include "platform/contacts_provider.h"
#include "platform/key_value_box.h"
#include "platform/key_value_boxes.h"

namespace {

constexpr char kBoxName[] = "contact_book";
constexpr char kAskedKey[] = "__asked__";
constexpr char kLastSyncKey[] = "__lastSync__";
// Bookkeeping values share the box with the names. Keys made by normalise() hold digits only, so
// they can't collide with this prefix.
constexpr char kMarkerPrefix[] = "__";
constexpr int kMinKeyDigits = 7;
constexpr int kKeyDigits = 10;

QString str(const char* latin1) {
    return QString::fromLatin1(latin1);
}

}  // namespace

ContactBook::ContactBook()
    : backend_(backend::Backend::instance()),
      boxes_(platform::KeyValueBoxes::instance()),
      contacts_(platform::ContactsProvider::instance()) {}

ContactBook::~ContactBook() = default;

ContactBook& ContactBook::instance() {
    return base::Environment::current().get<ContactBook>();
}

// Keeps the ASCII digits and at most the last ten of them, so a number matches with or without its
// country code: "+1 202 555 0147" has eleven digits and becomes "2025550147", the same key as
// "(202) 555-0147". Fewer than seven digits give no key.
std::optional<QString> ContactBook::normalise(const QString& phone) {
    QString digits;
    for (QChar c : phone) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    if (digits.size() < kMinKeyDigits) return std::nullopt;
    if (digits.size() > kKeyDigits) return digits.right(kKeyDigits);
    return digits;
}

QCoro::Task<> ContactBook::init() {
    if (box_) co_return;
    QPointer<ContactBook> self(this);
    try {
        std::shared_ptr<platform::KeyValueBox> box = co_await boxes_.open(str(kBoxName));
        if (!self || box_) co_return;  // gone, or another init got there first
        box_ = std::move(box);
        Entries cached;
        for (const auto& [key, value] : box_->entries()) {
            // Without this test "__asked__" and "__lastSync__" would show up as contacts named "1"
            // and a timestamp.
            if (key.startsWith(QLatin1String(kMarkerPrefix)) || value.isEmpty()) continue;
            cached.append({key, value});
        }
        // On the desktop the phone-book document is authoritative: a document that arrived
        // before the box opened stands.
        if (!documentLoaded_) replaceIndex(cached);
        base::log(QStringLiteral("[contacts] loaded %1 cached entries").arg(cached.size()));
    } catch (const std::exception& e) {
        if (!self) co_return;
        base::log(QStringLiteral("[contacts] init failed (continuing without cache): ") +
                  base::errorText(e));
        // A set box_ marks the work as done, so clearing it lets a later init() try again.
        box_.reset();
    }
}

QCoro::Task<bool> ContactBook::syncIfAllowed(bool forcePrompt) {
    QPointer<ContactBook> self(this);
    if (!box_) {
        co_await init();
        if (!self) co_return false;
    }
    // init() logs its failures instead of passing them on, so a box that would not open is noticed
    // here, by box_ still being empty.
    if (!box_) throw base::StateError(QStringLiteral("The contact book could not be opened"));
    // The local shared pointer keeps the box alive for the writes below even if this object is
    // destroyed during an await.
    std::shared_ptr<platform::KeyValueBox> box = box_;
    // Stored before the early returns, so hasAsked() is true even when there is no phone book or
    // the permission is refused.
    co_await box->put(str(kAskedKey), QStringLiteral("1"));

    // Nothing to read on a computer without a phone book: asking would only bother the member.
    if (!contacts_.hasPhoneBook()) {
        base::log(QStringLiteral("[contacts] no phone book on this computer; skipping sync"));
        co_return false;
    }
    platform::ContactsPermission status = co_await contacts_.permissionStatus();
    // A permanent denial is asked about again only with forcePrompt. Any other status short of
    // granted leads to a request, even when forcePrompt is false.
    if (status != platform::ContactsPermission::granted &&
        (forcePrompt || status != platform::ContactsPermission::permanentlyDenied)) {
        status = co_await contacts_.requestPermission();
    }
    if (!self) co_return false;
    if (status != platform::ContactsPermission::granted) {
        base::log(QStringLiteral("[contacts] permission ") +
                  platform::contactsPermissionName(status) + QStringLiteral("; skipping sync"));
        co_return false;
    }

    try {
        const QList<platform::DeviceContact> contacts = co_await contacts_.allContacts();
        Entries fresh;
        QSet<QString> seen;
        for (const platform::DeviceContact& contact : contacts) {
            const QString name = contact.displayName.trimmed();
            if (name.isEmpty()) continue;
            for (const QString& phone : contact.phones) {
                const std::optional<QString> key = normalise(phone);
                if (!key || seen.contains(*key)) continue;  // the first contact read keeps a number
                seen.insert(*key);
                fresh.append({*key, name});
            }
        }
        // The whole content of the box is rewritten, so both markers go in beside the names;
        // without the second one hasAsked() would turn false after a successful sync.
        platform::BoxEntries rewritten = fresh;
        rewritten.append(
            {str(kLastSyncKey),
             QString::number(base::Clock::instance().now().toMillisecondsSinceEpoch())});
        rewritten.append({str(kAskedKey), QStringLiteral("1")});
        // The write comes before the index is swapped: if it throws, the names in memory stay as
        // they were, no change is told and the result is false.
        co_await box->replaceAll(rewritten);
        if (!self) co_return false;

        replaceIndex(fresh);
        base::log(QStringLiteral("[contacts] synced %1 phone-keyed entries from %2 contacts")
                      .arg(fresh.size())
                      .arg(contacts.size()));
        notify();
        co_return true;
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[contacts] sync failed: ") + base::errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> ContactBook::resyncFromOs() {
    QPointer<ContactBook> self(this);
    if (!box_) {
        co_await init();
        if (!self) co_return false;
    }
    const platform::ContactsPermission status = co_await contacts_.permissionStatus();
    if (!self) co_return false;
    // The permission has to be tested here, because syncIfAllowed(false) would still prompt after
    // an ordinary denial.
    if (status == platform::ContactsPermission::granted) co_return co_await syncIfAllowed(false);
    base::log(QStringLiteral("[contacts] resync skipped — permission not granted"));
    co_return false;
}

QCoro::Task<> ContactBook::startDesktopSubscription() {
    // Cancelling first leaves a single listener when this is called twice, and clearing disposed_
    // lets the book tell changes again after dispose().
    authSub_.cancel();
    disposed_ = false;
    authSub_ = backend_.auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) { onAuthState(user); },
        [](std::exception_ptr e) {
            base::log(QStringLiteral("[contacts] desktop: sign-in state failed: ") +
                      base::errorText(e));
        });
    co_return;
}

void ContactBook::onAuthState(const std::optional<backend::AuthUser>& user) {
    std::optional<QString> uid;
    // A desktop waiting for pairing signs in anonymously; it has no phone book to read.
    if (user && !user->uid.isEmpty() && !user->isAnonymous) uid = user->uid;
    // seenAuthState_ tells "nothing heard yet" from "nobody signed in", as signedInUid_ is empty
    // in both cases. A first signed-out event therefore still clears the index, while a second one
    // is dropped here.
    if (seenAuthState_ && uid == signedInUid_) return;  // the same account again

    // Must be read before the next lines overwrite both members. A switch from one account to
    // another gives true and empties the index; the first event after a start gives false, so
    // names cached in the box stay visible until the document arrives.
    const bool anotherAccountLeft = seenAuthState_ && signedInUid_.has_value();
    seenAuthState_ = true;
    signedInUid_ = uid;
    documentSub_.cancel();
    documentLoaded_ = false;

    if (!uid) {
        clearIndex();
        notify();
        return;
    }
    if (anotherAccountLeft) {
        // Until the new account's document arrives (or when it has none), the names of the
        // account before must not show.
        clearIndex();
        notify();
    }
    // The listener keeps its own copy of the uid, so that onPhoneBookDocument() can tell whose
    // document it was given even after signedInUid_ has changed.
    const QString forUid = *uid;
    documentSub_ =
        backend_.firestore()
            .collection(QStringLiteral("users"))
            .doc(forUid)
            .collection(QStringLiteral("contact_book"))
            .doc(QStringLiteral("index"))
            .listen(
                [this, forUid](const backend::DocumentSnapshot& snap) {
                    onPhoneBookDocument(forUid, snap);
                },
                [](std::exception_ptr e) {
                    base::log(QStringLiteral("[contacts] desktop: contact_book/index failed: ") +
                              base::errorText(e));
                });
}

void ContactBook::onPhoneBookDocument(const QString& uid, const backend::DocumentSnapshot& snap) {
    if (disposed_ || signedInUid_ != uid) return;
    // A missing document leaves the index alone and documentLoaded_ false, so the box may still
    // supply the names.
    if (!snap.exists()) {
        base::log(QStringLiteral("[contacts] desktop: no contact_book/index doc yet"));
        return;
    }
    const backend::Value entriesValue = snap.data().value(QStringLiteral("entries"));
    Entries entries;
    if (const backend::Fields* map = entriesValue.asMap()) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            // Entries that are not a name are skipped; the rest of the book still counts.
            const std::optional<QString> name = it.value().asString();
            if (name && !name->isEmpty()) entries.append({it.key(), *name});
        }
    } else if (!entriesValue.isNull()) {
        base::log(QStringLiteral(
            "[contacts] desktop: contact_book/index \"entries\" is not a map; kept the index"));
        return;
    }
    // A null "entries" gets this far with an empty list and so empties the index, whereas a value
    // of another type has already returned with the index kept.
    replaceIndex(entries);
    documentLoaded_ = true;
    base::log(
        QStringLiteral("[contacts] desktop loaded %1 entries from Firestore").arg(entries.size()));
    notify();
}

std::optional<QString> ContactBook::nameFor(const QString& phone) const {
    if (phone.isEmpty()) return std::nullopt;
    // The number goes through the same reduction as the synced keys, so its punctuation and
    // country code don't matter.
    const std::optional<QString> key = normalise(phone);
    if (!key) return std::nullopt;
    const auto it = names_.constFind(*key);
    if (it == names_.constEnd()) return std::nullopt;
    return *it;
}

bool ContactBook::hasAsked() const {
    return box_ && box_->get(str(kAskedKey)) == QStringLiteral("1");
}

void ContactBook::dispose() {
    documentSub_.cancel();
    authSub_.cancel();
    disposed_ = true;
    // Forgetting the account makes the first event after a restart count as new. Otherwise the
    // same uid would be taken for a repeat and its document would not be followed again.
    seenAuthState_ = false;
    signedInUid_.reset();
}

void ContactBook::replaceIndex(const Entries& entries) {
    order_.clear();
    names_.clear();
    for (const auto& [key, name] : entries) {
        // The first name for a key wins, and a repeated key is skipped in both containers. This
        // keeps each key once in order_, so size() and allKnownPhones() agree with what nameFor()
        // can find.
        if (names_.contains(key)) continue;
        order_.append(key);
        names_.insert(key, name);
    }
}

void ContactBook::clearIndex() {
    order_.clear();
    names_.clear();
}

void ContactBook::notify() {
    if (!disposed_) emit changed();
}
