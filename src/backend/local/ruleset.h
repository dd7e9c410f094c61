#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <functional>
#include <memory>

#include "backend/local/identity_level.h"
#include "backend/local/rules.h"

namespace backend::local {

// One request as a rule's condition sees it: the request, the wildcards of the matched
// pattern, and short helpers over both.
class RuleContext final {
public:
    // Wildcard names of the pattern and the path segments they matched.
    using Wildcards = QVarLengthArray<std::pair<QLatin1String, QString>, 6>;

    RuleContext(const RuleRequest& request, const Wildcards& wildcards)
        : r_(request), w_(wildcards) {}

    [[nodiscard]] const RuleRequest& request() const { return r_; }
    [[nodiscard]] QString operator[](const char* wildcard) const {
        for (const auto& [name, value] : w_) {
            if (name == QLatin1String(wildcard)) return value;
        }
        return {};
    }
    [[nodiscard]] const QString& me() const { return r_.identity->uid; }
    // The caller's level (identity_level.h), read once per request.
    [[nodiscard]] IdentityLevel level() const;
    // A verified member of the community.
    [[nodiscard]] bool member() const { return level() >= IdentityLevel::Verified; }
    // Signed in with a real account, verified or not (the anonymous pairing identity is not
    // one): what the profile form and the verification gate need.
    [[nodiscard]] bool account() const { return level() >= IdentityLevel::Unverified; }
    // Anyone signed in, the anonymous pairing identity included.
    [[nodiscard]] bool signedIn() const { return !me().isEmpty(); }
    [[nodiscard]] bool exists() const { return r_.before != nullptr; }
    [[nodiscard]] bool isGet() const { return r_.access == Access::Get; }
    [[nodiscard]] bool isList() const { return r_.access == Access::List; }
    // What a List's own filters promise of every document it could return: `field` equals
    // `value` (an equality, or an in-list of that value alone) / the array `field` holds it.
    [[nodiscard]] bool listedWhereEqual(const char* field, const QString& value) const;
    [[nodiscard]] bool listedWhereContains(const char* field, const QString& value) const;

    // A field of the stored document / of what the write leaves (null when absent).
    [[nodiscard]] Value before(const char* field) const;
    [[nodiscard]] Value after(const char* field) const;
    [[nodiscard]] QString beforeText(const char* field) const { return before(field).toString(); }
    [[nodiscard]] QString afterText(const char* field) const { return after(field).toString(); }
    // The top-level keys whose values the write changes, adds or removes.
    [[nodiscard]] QStringList changedKeys() const;
    [[nodiscard]] bool onlyChanges(const QStringList& allowed) const;
    [[nodiscard]] bool keepsUnchanged(const QStringList& keys) const;
    // Strings an array field gains or loses through the write.
    [[nodiscard]] QStringList added(const char* field) const;
    [[nodiscard]] QStringList removed(const char* field) const;
    // Keys of a map field whose entries the write changes, adds or removes.
    [[nodiscard]] QStringList changedEntries(const char* field) const;

    // The whole stored document / what the write leaves (empty when there is none).
    [[nodiscard]] const Fields& beforeData() const;
    [[nodiscard]] const Fields& afterData() const;

    // Other documents: as stored, and as this batch leaves them.
    [[nodiscard]] std::optional<Fields> get(const QString& path) const;
    [[nodiscard]] std::optional<Fields> getAfter(const QString& path) const;

private:
    const RuleRequest& r_;
    const Wildcards& w_;
    mutable std::optional<IdentityLevel> level_;
};

// Whether a list field holds a string.
[[nodiscard]] bool listHas(const Value& list, const QString& item);

// What a query's own filters promise of every document it could return: `field` equals
// `value` (an equality, or an in-list of that value alone) / the array `field` holds it.
[[nodiscard]] bool filteredToEqual(const QueryData* query, const char* field, const QString& value);
[[nodiscard]] bool filteredToContain(const QueryData* query, const char* field,
                                     const QString& value);

// The store's rules as one table of path patterns ("chats/{chatId}/members/{uid}") and,
// for each, who may read, create, update and delete. The first pattern that matches a path
// decides; a path that no pattern matches is refused. The stand-in's own access (Identity::admin)
// never reaches the rules.
class Ruleset final : public Rules {
public:
    using Condition = std::function<bool(const RuleContext&)>;
    struct Rule {
        QString pattern;
        Condition read;  // get and list
        Condition create;
        Condition update;
        Condition remove;  // delete
    };

    explicit Ruleset(QList<Rule> rules);
    [[nodiscard]] bool allows(const RuleRequest& request) const override;
    [[nodiscard]] const QList<Rule>& rules() const { return rules_; }

private:
    struct Segment {
        QString literal;      // empty for a wildcard
        QByteArray wildcard;  // its name
    };
    struct Compiled {
        QList<Segment> segments;
        int rule = 0;
    };
    QList<Rule> rules_;
    QList<Compiled> compiled_;
};

// The community's ruleset, installed by LocalBackend: the whole access policy as one table
// (community_rules.cpp).
[[nodiscard]] std::shared_ptr<const Ruleset> communityRules();

}  // namespace backend::local
