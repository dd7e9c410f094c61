#include "backend/local/ruleset.h"

#include "backend/local/calls_meetings_statuses_rules.h"

#include <QSet>

namespace backend::local {

// --- RuleContext

Value RuleContext::before(const char* field) const {
    if (!r_.before) return Value();
    return r_.before->value(QString::fromLatin1(field));
}

Value RuleContext::after(const char* field) const {
    if (!r_.after) return Value();
    return r_.after->value(QString::fromLatin1(field));
}

QStringList RuleContext::changedKeys() const {
    static const Fields kEmpty;
    const Fields& a = r_.before ? *r_.before : kEmpty;
    const Fields& b = r_.after ? *r_.after : kEmpty;
    QStringList out;
    for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !(other.value() == it.value())) out << it.key();
    }
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!a.contains(it.key())) out << it.key();
    }
    return out;
}

bool RuleContext::onlyChanges(const QStringList& allowed) const {
    for (const QString& k : changedKeys()) {
        if (!allowed.contains(k)) return false;
    }
    return true;
}

bool RuleContext::keepsUnchanged(const QStringList& keys) const {
    const QStringList changed = changedKeys();
    for (const QString& k : keys) {
        if (changed.contains(k)) return false;
    }
    return true;
}

namespace {

QSet<QString> stringsOf(const Value& v) {
    QSet<QString> out;
    if (const Array* a = v.asArray()) {
        for (const Value& e : *a) out.insert(e.toString());
    }
    return out;
}

QStringList listOf(const QSet<QString>& s) {
    QStringList out(s.begin(), s.end());
    out.sort();
    return out;
}

}  // namespace

QStringList RuleContext::added(const char* field) const { return listOf(stringsOf(after(field)) - stringsOf(before(field))); }

QStringList RuleContext::removed(const char* field) const { return listOf(stringsOf(before(field)) - stringsOf(after(field))); }

QStringList RuleContext::changedEntries(const char* field) const {
    static const Fields kEmpty;
    const Value a = before(field);
    const Value b = after(field);
    const Fields& ma = a.asMap() ? *a.asMap() : kEmpty;
    const Fields& mb = b.asMap() ? *b.asMap() : kEmpty;
    QStringList out;
    for (auto it = ma.begin(); it != ma.end(); ++it) {
        auto other = mb.find(it.key());
        if (other == mb.end() || !(other.value() == it.value())) out << it.key();
    }
    for (auto it = mb.begin(); it != mb.end(); ++it) {
        if (!ma.contains(it.key())) out << it.key();
    }
    return out;
}

bool listHas(const Value& list, const QString& item) {
    if (item.isEmpty()) return false;
    if (const Array* a = list.asArray()) {
        for (const Value& e : *a) {
            if (e.asString() == item) return true;
        }
    }
    return false;
}

// --- Ruleset

Ruleset::Ruleset(QList<Rule> rules) : rules_(std::move(rules)) {
    for (int i = 0; i < rules_.size(); ++i) {
        Compiled c;
        c.rule = i;
        for (const QString& p : rules_[i].pattern.split(u'/')) {
            if (p.startsWith(u'{') && p.endsWith(u'}')) {
                c.segments.append(Segment{QString(), p.mid(1, p.size() - 2).toLatin1()});
            } else {
                c.segments.append(Segment{p, QByteArray()});
            }
        }
        compiled_.append(std::move(c));
    }
}

bool Ruleset::allows(const RuleRequest& request) const {
    if (!request.identity) return false;
    if (request.identity->admin) return true;
    const QStringList& segments = request.segments;
    // Calls, meetings, statuses, announcements and events have rules of their own.
    if (!segments.isEmpty() && callsMeetingsStatusesCollections().contains(segments.first())) {
        return allowsCallsMeetingsStatuses(request);
    }
    for (const Compiled& c : compiled_) {
        if (c.segments.size() != segments.size()) continue;
        RuleContext::Wildcards wildcards;
        bool matches = true;
        for (int i = 0; i < segments.size() && matches; ++i) {
            const Segment& p = c.segments[i];
            if (p.literal.isEmpty()) {
                wildcards.append({QLatin1String(p.wildcard), segments[i]});
            } else {
                matches = p.literal == segments[i];
            }
        }
        if (!matches) continue;
        const Rule& rule = rules_[c.rule];
        const Condition* condition = nullptr;
        switch (request.access) {
            case Access::Get:
            case Access::List: condition = &rule.read; break;
            case Access::Create: condition = &rule.create; break;
            case Access::Update: condition = &rule.update; break;
            case Access::Delete: condition = &rule.remove; break;
        }
        if (!*condition) return false;
        return (*condition)(RuleContext(request, wildcards));
    }
    return false;
}

// --- the community's rules

namespace {

using C = const RuleContext&;

const QStringList kBackendOwnedUserFields{
    QStringLiteral("verified"),   QStringLiteral("autoApproved"), QStringLiteral("autoApprovedReason"),
    QStringLiteral("mciRegistration"), QStringLiteral("verifiedAt"), QStringLiteral("verifiedBy")};

const Identity& who(C c) { return *c.request().identity; }

QString chatPath(C c) { return QStringLiteral("chats/") + c["chatId"]; }

bool isMemberOf(const std::optional<Fields>& doc, const QString& uid) {
    return doc && listHas(doc->value(QStringLiteral("memberIds")), uid);
}

bool inChat(C c) { return c.member() && isMemberOf(c.get(chatPath(c)), c.me()); }

QString roleIn(const std::optional<Fields>& memberDoc) {
    return memberDoc ? memberDoc->value(QStringLiteral("role")).toString() : QString();
}

// An admin of the chat, by the member documents as this write leaves them (a new group's
// creator writes the others' member documents in the batch that makes them admin) ...
bool chatAdmin(C c) {
    return roleIn(c.getAfter(chatPath(c) + QStringLiteral("/members/") + c.me())) == QLatin1String("admin");
}
// ... or as stored, for a change of one's own member document.
bool chatAdminBefore(C c) {
    return roleIn(c.get(chatPath(c) + QStringLiteral("/members/") + c.me())) == QLatin1String("admin");
}

bool onlySelf(const QStringList& ids, const QString& me) { return ids.isEmpty() || ids == QStringList{me}; }

// users/{uid}: the phone number a write leaves must be the account's own.
bool phoneClaimOk(C c) {
    const QString phone = c.afterText("phoneE164");
    if (c.exists() && phone == c.beforeText("phoneE164")) return true;
    if (phone.isEmpty()) return true;
    const Identity& id = who(c);
    if (!id.phone.isEmpty()) return phone == id.phone;
    if (!id.email.isEmpty() && phone.compare(id.email, Qt::CaseInsensitive) == 0) return true;
    // An account without a verified number (e-mail sign-up) may name one as unverified.
    return c.after("phoneVerified").asBool() != true;
}

bool backendOwnedFieldsAtDefault(C c) {
    for (const QString& k : kBackendOwnedUserFields) {
        const Value v = c.request().after->value(k);
        if (v.isNull()) continue;
        const bool isFlag = k == QLatin1String("verified") || k == QLatin1String("autoApproved");
        if (!(isFlag && v == Value(false))) return false;
    }
    return true;
}

// The account move: a new user document may carry the backend's fields of an account
// stored under the caller's verified number.
bool copiesAccountOfMyPhone(C c) {
    const Identity& id = who(c);
    if (id.phone.isEmpty() || c.afterText("phoneE164") != id.phone) return false;
    for (const auto& [uid, data] : c.request().findWhere(QStringLiteral("users"), QStringLiteral("phoneE164"), id.phone, 5)) {
        if (uid == c.me()) continue;
        bool same = true;
        for (const QString& k : kBackendOwnedUserFields) same = same && data.value(k) == c.request().after->value(k);
        if (same) return true;
    }
    return false;
}

// usernames/{name}: the previous owner's account is stored under the caller's verified number.
bool movedFrom(C c, const QString& previousOwner) {
    const Identity& id = who(c);
    if (id.phone.isEmpty() || previousOwner.isEmpty()) return false;
    const auto previous = c.get(QStringLiteral("users/") + previousOwner);
    return previous && previous->value(QStringLiteral("phoneE164")).toString() == id.phone;
}

bool chatUpdateOk(C c) {
    if (!c.member() || !listHas(c.before("memberIds"), c.me())) return false;
    if (!c.keepsUnchanged({QStringLiteral("createdBy"), QStringLiteral("type")})) return false;
    if (c.beforeText("type") != QLatin1String("group")) {
        return c.keepsUnchanged({QStringLiteral("memberIds")}) && onlySelf(c.added("deletedFor"), c.me());
    }
    if (chatAdmin(c)) return true;
    // A member of a group sends (summary), hides the chat for themselves, adds colleagues
    // who are not banned, and leaves; settings, removals, bans and clears are the admins'.
    if (!c.onlyChanges({QStringLiteral("lastMessageBody"), QStringLiteral("lastMessageAt"), QStringLiteral("lastSenderId"),
                        QStringLiteral("deletedFor"), QStringLiteral("memberIds")})) {
        return false;
    }
    if (!onlySelf(c.added("deletedFor"), c.me()) || !onlySelf(c.removed("memberIds"), c.me())) return false;
    // Members add colleagues only where the group says so (absent: admins only).
    if (!c.added("memberIds").isEmpty() && c.before("onlyAdminsCanAddMembers") != Value(false)) return false;
    for (const QString& id : c.added("memberIds")) {
        if (listHas(c.before("bannedIds"), id)) return false;
    }
    const bool clearsSummary = c.changedKeys().contains(QStringLiteral("lastMessageAt")) && c.after("lastMessageAt").isNull();
    return !clearsSummary;
}

bool memberDocWriteOk(C c) {
    if (!c.member()) return false;
    const auto chat = c.getAfter(chatPath(c));
    if (!chat) return false;
    const QString uid = c["uid"];
    const bool admin = (uid == c.me() ? chatAdminBefore(c) : chatAdmin(c)) && isMemberOf(chat, c.me());
    const QString role = c.afterText("role");
    if (uid == c.me()) {
        if (!c.exists()) {
            if (!isMemberOf(chat, c.me())) return false;
            return role.isEmpty() || role == QLatin1String("member") ||
                   (role == QLatin1String("admin") && chat->value(QStringLiteral("createdBy")).toString() == c.me());
        }
        return admin || c.keepsUnchanged({QStringLiteral("role"), QStringLiteral("pausedUntil"), QStringLiteral("bannedAt")});
    }
    // An admin's rights need membership: a removed or banned user is made admin by nobody.
    if (admin) return role != QLatin1String("admin") || isMemberOf(chat, uid);
    return !c.exists() && (role.isEmpty() || role == QLatin1String("member")) && isMemberOf(chat, uid) &&
           isMemberOf(chat, c.me());
}

bool memberDocDeleteOk(C c) {
    if (!c.member()) return false;
    if (c["uid"] == c.me()) return true;
    const auto chat = c.get(chatPath(c));
    if (chat && chat->value(QStringLiteral("type")).toString() != QLatin1String("group") &&
        chat->value(QStringLiteral("createdBy")).toString() == c.me()) {
        return true;  // an empty direct chat removed by its creator
    }
    return chatAdmin(c);
}


bool ownsUserTree(C c) { return c.member() && c["uid"] == c.me(); }

QList<Ruleset::Rule> communityTable() {
    const auto never = [](C) { return false; };
    const auto anyMember = [](C c) { return c.member(); };
    return {
        // Accounts. Everyone signed in may look colleagues up; the backend's fields
        // (verification, registration) are never written by the account itself, and the
        // number only as the one the authentication service verified.
        {QStringLiteral("users/{uid}"),
         anyMember,
         [](C c) {
             return c.member() && c["uid"] == c.me() && phoneClaimOk(c) &&
                    (backendOwnedFieldsAtDefault(c) || copiesAccountOfMyPhone(c));
         },
         [](C c) { return c.member() && c["uid"] == c.me() && phoneClaimOk(c) && c.keepsUnchanged(kBackendOwnedUserFields); },
         [](C c) {
             // the account itself, or the move of an older account of the caller's number
             return c.member() && (c["uid"] == c.me() || (!who(c).phone.isEmpty() && c.beforeText("phoneE164") == who(c).phone));
         }},
        {QStringLiteral("users/{uid}/linked_devices/{deviceId}"), ownsUserTree, never, never, ownsUserTree},
        {QStringLiteral("users/{uid}/contact_book/{docId}"), ownsUserTree, never, never, never},
        {QStringLiteral("users/{uid}/{collection}/{docId}"), ownsUserTree, ownsUserTree, ownsUserTree, ownsUserTree},

        // Usernames belong to the account in their "uid".
        {QStringLiteral("usernames/{name}"),
         anyMember,
         [](C c) { return c.member() && c.afterText("uid") == c.me(); },
         [](C c) {
             return c.member() && c.afterText("uid") == c.me() &&
                    (c.beforeText("uid") == c.me() || movedFrom(c, c.beforeText("uid")));
         },
         [](C c) { return c.member() && c.beforeText("uid") == c.me(); }},

        // Chats: members only (a group's title may be looked up through its link).
        {QStringLiteral("chats/{chatId}"),
         [](C c) {
             return c.member() && (!c.exists() || listHas(c.before("memberIds"), c.me()) ||
                                   (c.isGet() && c.beforeText("type") == QLatin1String("group")));
         },
         [](C c) { return c.member() && listHas(c.after("memberIds"), c.me()) && c.afterText("createdBy") == c.me(); },
         chatUpdateOk,
         [](C c) {
             return c.member() && c.beforeText("type") != QLatin1String("group") && c.beforeText("createdBy") == c.me();
         }},
        {QStringLiteral("chats/{chatId}/messages/{messageId}"),
         inChat,
         [](C c) { return inChat(c) && c.afterText("senderId") == c.me(); },
         [](C c) {
             if (!inChat(c)) return false;
             // the sender edits, deletes for everyone and finishes uploads; others only star
             if (c.beforeText("senderId") == c.me()) return c.keepsUnchanged({QStringLiteral("senderId")});
             return c.onlyChanges({QStringLiteral("starredBy")}) && onlySelf(c.added("starredBy"), c.me()) &&
                    onlySelf(c.removed("starredBy"), c.me());
         },
         [](C c) {
             if (!inChat(c)) return false;
             if (c.beforeText("senderId") == c.me()) return true;
             const auto chat = c.get(chatPath(c));
             return chat->value(QStringLiteral("type")).toString() != QLatin1String("group") || chatAdmin(c);
         }},
        {QStringLiteral("chats/{chatId}/members/{uid}"),
         [](C c) { return c.member() && (c["uid"] == c.me() || inChat(c)); },
         memberDocWriteOk,
         memberDocWriteOk,
         memberDocDeleteOk},
        {QStringLiteral("chats/{chatId}/typing/{uid}"),
         inChat,
         [](C c) { return c["uid"] == c.me() && inChat(c); },
         [](C c) { return c["uid"] == c.me() && inChat(c); },
         [](C c) { return c.member() && c["uid"] == c.me(); }},

        // Pairing requests: the waiting desktop's ("macUid"); the backend approves them.
        // Once signed in with the token, the desktop is the approving account and removes it.
        {QStringLiteral("linkRequests/{requestId}"),
         [](C c) {
             return c.signedIn() &&
                    (!c.exists() || c.beforeText("macUid") == c.me() || c.beforeText("approvedBy") == c.me());
         },
         [](C c) {
             return c.signedIn() && c.afterText("macUid") == c.me() && c.afterText("status") == QLatin1String("pending") &&
                    c.after("customToken").isNull() && c.after("approvedBy").isNull();
         },
         never,
         [](C c) { return c.signedIn() && (c.beforeText("macUid") == c.me() || c.beforeText("approvedBy") == c.me()); }},

        // Published by the backend only (announcements and events: see the calls,
        // meetings and statuses rules).
        {QStringLiteral("published_sessions/{id}"), anyMember, never, never, never},
    };
}

}  // namespace

std::shared_ptr<const Ruleset> communityRules() {
    static const std::shared_ptr<const Ruleset> rules = std::make_shared<Ruleset>(communityTable());
    return rules;
}

}  // namespace backend::local
