/*
 * Gathers what a store needs for the community's data into one StorePolicy: access rules,
 * reader-dependent views, commit hooks and index definitions. The views and hooks hold no state
 * and pass their calls on to ReadProjection and storage_refs.
 */
#include "backend/local/read_projection.h"
#include "backend/local/ruleset.h"
#include "backend/local/storage_refs.h"
#include "backend/local/store_policy.h"

namespace backend::local {
namespace {

// The static functions of ReadProjection behind the interface the store policy takes; what a
// reader sees is decided there.
class CommunityViews final : public ReaderViews {
public:
    bool viewsCollection(const QString& collectionPath) const override {
        return ReadProjection::viewsCollection(collectionPath);
    }
    std::optional<QString> viewedThrough(const QString& changedPath) const override {
        return ReadProjection::viewedThrough(changedPath);
    }
    std::optional<Fields> apply(const Identity& who, const QString& path, const Fields& data,
                                const StoredLookup& lookup) const override {
        return ReadProjection::apply(who, path, data, lookup);
    }
    bool mayHide(const QueryData& query, const Identity& reader,
                 const QString& field) const override {
        return ReadProjection::mayHide(query, reader, field);
    }
};

// Which messages point at which stored objects, kept with every commit that changes a message.
class MessageObjectRefs final : public CommitHooks {
public:
    void createSchema(Database& db, const QString& folder) const override {
        // The root comes from `folder` through objectRoot(), as in changed(), so the schema and
        // later updates work with the same object root.
        storage_refs::createSchema(db, storage_refs::objectRoot(folder));
    }
    void changed(Database& db, const QString& folder, const QString& path, const Fields* before,
                 const Fields* after) const override {
        // Changes of other documents also arrive here and must leave the references alone.
        if (storage_refs::isMessagePath(path))
            storage_refs::update(db, storage_refs::objectRoot(folder), path, before, after);
    }
};

// The indexes of the program's query shapes.
QList<ProgramIndex> programIndexes() {
    // Collections go by their last name: messages lie under "chats/{chatId}/messages" but are
    // listed as "messages".
    return {
        {QStringLiteral("chats"), QStringLiteral("memberIds[]")},
        {QStringLiteral("chats"), QStringLiteral("lastMessageAt")},
        {QStringLiteral("chats"), QStringLiteral("memberIds[]|lastMessageAt")},
        {QStringLiteral("messages"), QStringLiteral("createdAt")},
        {QStringLiteral("messages"), QStringLiteral("senderId|createdAt")},
        {QStringLiteral("calls"), QStringLiteral("inviteeIds[]")},
        {QStringLiteral("calls"), QStringLiteral("memberIds[]|startedAt")},
        {QStringLiteral("meetings"), QStringLiteral("memberIds[]")},
        {QStringLiteral("users"), QStringLiteral("phoneE164")},
    };
}

}  // namespace

// Each call makes new view and hook objects, while the rules are one table shared by all policies.
StorePolicy communityPolicy() {
    StorePolicy policy;
    policy.rules = communityRules();
    policy.views = std::make_shared<CommunityViews>();
    policy.hooks = std::make_shared<MessageObjectRefs>();
    policy.indexes = programIndexes();
    return policy;
}

}  // namespace backend::local
