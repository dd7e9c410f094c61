/*
 * Judges requests against a table of path patterns. The constructor splits the patterns into
 * segments once; allows() then walks them in table order, collects what the wildcards matched and
 * hands the condition for that kind of access a RuleContext. That context refers to the request
 * and the wildcards without owning them, so it is good for the length of one call. Its helpers
 * compare the document before and after a write, a missing side counting as an empty map, which
 * lets creates and deletes go through the same comparisons as updates.
 */
#include "backend/local/ruleset.h"

#include <QSet>

#include "backend/query.h"

namespace backend::local {

// --- RuleContext

namespace {

// beforeData() and afterData() return references, so the empty map they fall back on has to
// outlive the call.
const Fields kNoFields;

// Keys whose values differ between two maps (added and removed keys included).
QStringList differingKeys(const Fields& a, const Fields& b) {
    // The first pass finds changed and removed keys, the second the added ones, so no key comes
    // twice: {x:1, y:2} against {y:3, z:4} gives x and y, then z.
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

// Anything but an array, a missing field included, counts as an empty set. Order and duplicates
// are lost, so reordering a list adds and removes nothing.
QSet<QString> stringSet(const Value& v) {
    QSet<QString> out;
    if (const Array* a = v.asArray()) {
        for (const Value& e : *a) out.insert(e.toString());
    }
    return out;
}

QStringList listOf(const QSet<QString>& s) {
    QStringList out(s.begin(), s.end());
    // A QSet has no fixed order; sorting gives the same answer for the same content.
    out.sort();
    return out;
}

}  // namespace

IdentityLevel RuleContext::level() const {
    // Worked out at the first call and kept, since the lookup is handed r_.get and may read other
    // documents.
    if (!level_) level_ = identityLevel(*r_.identity, r_.get);
    return *level_;
}

std::optional<Fields> RuleContext::get(const QString& path) const {
    // A request without this callback reads as if the document were missing; calling an empty
    // std::function would throw.
    return r_.get ? r_.get(path) : std::nullopt;
}

std::optional<Fields> RuleContext::getAfter(const QString& path) const {
    return r_.getAfter ? r_.getAfter(path) : std::nullopt;
}

const Fields& RuleContext::beforeData() const {
    return r_.before ? *r_.before : kNoFields;
}

const Fields& RuleContext::afterData() const {
    return r_.after ? *r_.after : kNoFields;
}

Value RuleContext::before(const char* field) const {
    return beforeData().value(QString::fromLatin1(field));
}

Value RuleContext::after(const char* field) const {
    return afterData().value(QString::fromLatin1(field));
}

QStringList RuleContext::changedKeys() const {
    return differingKeys(beforeData(), afterData());
}

// A write that changes nothing passes. One changed key outside `allowed` is enough to fail.
bool RuleContext::onlyChanges(const QStringList& allowed) const {
    for (const QString& k : changedKeys()) {
        if (!allowed.contains(k)) return false;
    }
    return true;
}

// The reverse of onlyChanges(): keys not named here may change freely.
bool RuleContext::keepsUnchanged(const QStringList& keys) const {
    const QStringList changed = changedKeys();
    for (const QString& k : keys) {
        if (changed.contains(k)) return false;
    }
    return true;
}

QStringList RuleContext::added(const char* field) const {
    // With [a, b] before and [b, c] after, this gives c and removed() gives a.
    return listOf(stringSet(after(field)) - stringSet(before(field)));
}

QStringList RuleContext::removed(const char* field) const {
    return listOf(stringSet(before(field)) - stringSet(after(field)));
}

QStringList RuleContext::changedEntries(const char* field) const {
    return differingKeys(before(field).toMap(), after(field).toMap());
}

namespace {

// A filter of the query on `field` whose value (or in-list of one value) is `value`.
bool hasFilter(const QueryData* query, const char* field, FilterOp single, FilterOp listOfOne,
               const QString& value) {
    // An empty value proves nothing. The uid is empty when nobody is signed in, and such a caller
    // must not pass by filtering on an empty string.
    if (!query || value.isEmpty()) return false;
    const QLatin1String name(field);
    for (const Filter& f : query->filters) {
        if (f.field != name) continue;
        if (f.op == single && f.value.asString() == value) return true;
        if (f.op == listOfOne) {
            // A longer in-list could also return documents holding its other values: ["me", "you"]
            // does not promise "me", while ["me"] does.
            const Array* values = f.value.asArray();
            if (values && values->size() == 1 && values->first().asString() == value) return true;
        }
    }
    return false;
}

}  // namespace

bool filteredToEqual(const QueryData* query, const char* field, const QString& value) {
    return hasFilter(query, field, FilterOp::Equal, FilterOp::In, value);
}

bool filteredToContain(const QueryData* query, const char* field, const QString& value) {
    return hasFilter(query, field, FilterOp::ArrayContains, FilterOp::ArrayContainsAny, value);
}

bool RuleContext::listedWhereEqual(const char* field, const QString& value) const {
    // False for a Get, whose condition has to look at the stored document instead.
    return isList() && filteredToEqual(r_.query, field, value);
}

bool RuleContext::listedWhereContains(const char* field, const QString& value) const {
    return isList() && filteredToContain(r_.query, field, value);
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
        // The rule is kept by index, not by pointer, so a copied Ruleset refers to its own rules_.
        c.rule = i;
        for (const QString& p : rules_[i].pattern.split(u'/')) {
            if (p.startsWith(u'{') && p.endsWith(u'}')) {
                // "{chatId}" is 8 characters long; the 6 from position 1 are the name. The empty
                // literal is what tells allows() that this segment is a wildcard.
                c.segments.append(Segment{QString(), p.mid(1, p.size() - 2).toLatin1()});
            } else {
                c.segments.append(Segment{p, QByteArray()});
            }
        }
        compiled_.append(std::move(c));
    }
}

bool Ruleset::allows(const RuleRequest& request) const {
    // Checked first because RuleContext reads through the identity pointer without testing it.
    if (!request.identity) return false;
    if (request.identity->admin) return true;
    const QStringList& segments = request.segments;
    for (const Compiled& c : compiled_) {
        // A pattern covers one depth: "chats/{chatId}" does not reach the documents under
        // "chats/a/members".
        if (c.segments.size() != segments.size()) continue;
        RuleContext::Wildcards wildcards;
        bool matches = true;
        for (int i = 0; i < segments.size() && matches; ++i) {
            const Segment& p = c.segments[i];
            if (p.literal.isEmpty()) {
                // The empty last segment of a List matches here too, so its wildcard reads as an
                // empty string. The name points into compiled_ and is not copied.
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
            case Access::List:
                condition = &rule.read;
                break;
            case Access::Create:
                condition = &rule.create;
                break;
            case Access::Update:
                condition = &rule.update;
                break;
            case Access::Delete:
                condition = &rule.remove;
                break;
        }
        // The first match is final. An empty condition refuses, and later patterns are not tried,
        // so a literal pattern must stand before a wildcard one that covers the same path.
        if (!*condition) return false;
        return (*condition)(RuleContext(request, wildcards));
    }
    return false;
}

}  // namespace backend::local
