#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backend/local/result_list.h"
#include "backend/local/rules.h"
#include "backend/local/stored_doc.h"
#include "backend/query.h"

namespace backend::local {

// What the listeners read the store through, each read judged for the listener's reader.
class ListenerSource {
public:
    virtual ~ListenerSource() = default;
    // Each throws BackendError as the store's own reads do.
    [[nodiscard]] virtual std::optional<StoredDoc> read(const QString& path,
                                                        const Identity& who) = 0;
    [[nodiscard]] virtual QList<ResultDoc> query(const QueryData& query, const Identity& who) = 0;
    [[nodiscard]] virtual qint64 count(const QueryData& query, const Identity& who) = 0;
    // Judges a query as a full run would, reading nothing.
    virtual void checkQuery(const Identity& who, const QueryData& query) = 0;
    // Whether documents of the collection are served through their readers' views.
    [[nodiscard]] virtual bool viewsCollection(const QString& collection) const = 0;
    // The document whose views depend on a changed one, if any.
    [[nodiscard]] virtual std::optional<QString> viewedThrough(
        const QString& changedPath) const = 0;
    // One reader's view of a document of a collection; none when it is withheld.
    [[nodiscard]] virtual std::optional<Fields> viewOf(const Identity& who,
                                                       const QString& collection, const QString& id,
                                                       const Fields& data) = 0;
    // The document as stored, past the rules; none when it is missing or does not decode.
    [[nodiscard]] virtual std::optional<StoredDoc> stored(const QString& path) = 0;
};

// The store's live listeners: of a document, a query's result or a query's count. A commit's
// changed documents mark the listeners they may concern; the marked ones are looked at once,
// in the next turn of the event loop (or at deliverPending()). A listened result is updated in
// place from the changes, and a count from what each commit found and left; a query runs again
// only when a limited result lost members it cannot replace.
class ListenerSet final : public QObject {
    Q_OBJECT

public:
    using Id = quint64;
    using IdentityFn = std::function<Identity()>;
    using ErrorFn = std::function<void(std::exception_ptr)>;

    explicit ListenerSet(ListenerSource& source);
    ~ListenerSet() override;

    Id listenDocument(const QString& path, IdentityFn who,
                      std::function<void(const std::optional<StoredDoc>&)> onData, ErrorFn onError);
    Id listenQuery(const QueryData& query, IdentityFn who,
                   std::function<void(const ResultList&)> onData, ErrorFn onError);
    Id listenCount(const QueryData& query, IdentityFn who, std::function<void(qint64)> onData,
                   ErrorFn onError);
    void unlisten(Id id);

    // The document at `path` changed: `now` is what is there (null: read it) and `changes` the
    // commits since the listeners last looked (null: not known, counts are taken again).
    void changed(const QString& path, const std::optional<StoredDoc>* now,
                 const QList<DocumentChange>* changes);
    // Everything is looked at again (a new policy, changes that went unseen).
    void markAllDirty();
    // Whether a query or count listens to the collection.
    [[nodiscard]] bool followsCollection(const QString& collection) const;
    // Looks at the marked listeners now.
    void deliverPending();

    [[nodiscard]] bool isEmpty() const { return listeners_.empty(); }
    [[nodiscard]] int size() const { return int(listeners_.size()); }
    [[nodiscard]] Id lastId() const { return nextId_ - 1; }
    // How often a commit made the set look at the listener, and how often its query (or count)
    // ran in full for it.
    [[nodiscard]] qint64 evaluationsOf(Id id) const;
    [[nodiscard]] qint64 fullRunsOf(Id id) const;

private:
    struct Listener;

    [[nodiscard]] static std::shared_ptr<Listener> queryListener(const QueryData& query);
    Id add(std::shared_ptr<Listener> l, IdentityFn who, ErrorFn onError);
    void markViewChanged(Listener& l, const QString& id, const std::optional<StoredDoc>& now);
    void scheduleFlush();
    void flush();
    void evaluate(Listener& l);

    ListenerSource& source_;
    std::map<Id, std::shared_ptr<Listener>> listeners_;
    QHash<QString, QSet<Id>> byDocPath_;
    QHash<QString, QSet<Id>> byCollection_;
    QSet<Id> dirty_;
    Id nextId_ = 1;
    bool flushScheduled_ = false;
};

}  // namespace backend::local
