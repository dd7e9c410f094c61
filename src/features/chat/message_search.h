#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

// One sender in the strip over a group's search.
struct SenderChip final {
    FsUser user;
    QString label;   // phone-book name, else display name, else "@" + username
    QString handle;  // "@" + username, or "@" + display name without one

    friend bool operator==(const SenderChip&, const SenderChip&) = default;
};

// The in-chat search over the loaded messages: a query starting with "@" filters by sender,
// any other query matches bodies and attachment names, ignoring case.
class MessageSearch final {
public:
    enum class Form { None, Sender, Text };

    // `query` is the trimmed search text ("" outside search mode).
    explicit MessageSearch(const QString& query);

    [[nodiscard]] Form form() const { return form_; }
    // The lower-cased text the bubbles highlight: empty for a sender query and no query.
    [[nodiscard]] QString highlight() const { return form_ == Form::Text ? key_ : QString(); }

    // Whether `message` stays in the list. Senders are labelled from `senderUsers` (display
    // name and username) or else `senderNames`; my own messages answer to "you".
    [[nodiscard]] bool matches(const FsMessage& message, const QString& myUid,
                               const QHash<QString, QString>& senderNames,
                               const QHash<QString, FsUser>& senderUsers) const;

    // The centred text of a search that keeps nothing.
    [[nodiscard]] static QString noResultsText(const QString& query);
    // What picking a sender in the strip puts into the search field.
    [[nodiscard]] static QString senderQuery(const FsUser& user, const QString& myUid);
    [[nodiscard]] static SenderChip senderChip(const FsUser& user,
                                               const std::optional<QString>& contactName);

private:
    QString query_;
    Form form_ = Form::None;
    QString key_;
};
