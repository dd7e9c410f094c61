#include "backend/local/listener_set.h"

#include <algorithm>

#include "backend/local/evaluation.h"
#include "backend/local/result_update.h"
#include "backend/path.h"
#include "base/environment.h"

namespace backend::local {
namespace {

bool matchesWithOrders(const QueryData& q, const QList<OrderBy>& orders, const QString& id,
                       const Fields& data) {
    return matchesAll(q, id, data) && hasOrderFields(orders, data);
}

}  // namespace

struct ListenerSet::Listener {
    Id id = 0;
    bool isQuery = false;
    QString path;  // document path, or the collection path of a query
    QueryData query;
    QList<OrderBy> orders;
    IdentityFn who;
    base::Environment::Ref env;  // callbacks run in the environment that listened
    std::function<void(const std::optional<StoredDoc>&)> onDoc;
    std::function<void(const ResultList&)> onQuery;
    ErrorFn onError;

    bool isCount = false;
    std::function<void(qint64)> onCount;

    bool delivered = false;
    QList<QPair<QString, qint64>> signature;  // of a document listener
    // Whether the documents listened to are served through their readers' views (a view can
    // change without a new version: a block, a phone book), and a document listener's last
    // delivered view.
    bool viewed = false;
    std::optional<Fields> deliveredView;
    // A query's delivered result, its ids, and the changed documents not yet applied.
    ResultList result;
    QSet<QString> ids;
    QHash<QString, std::optional<ResultDoc>> changes;
    // A count's delivered value and what commits since then added to it.
    qint64 count = 0;
    qint64 countDelta = 0;
    // Whether the next look runs the query in full.
    bool rerun = true;
    QString lastError;
    qint64 evaluations = 0;
    qint64 fullRuns = 0;

    [[nodiscard]] Identity reader() const { return who ? who() : Identity(); }
};

ListenerSet::ListenerSet(ListenerSource& source) : source_(source) {}

ListenerSet::~ListenerSet() = default;

ListenerSet::Id ListenerSet::listenDocument(
    const QString& path, IdentityFn who,
    std::function<void(const std::optional<StoredDoc>&)> onData, ErrorFn onError) {
    auto l = std::make_shared<Listener>();
    l->path = path;
    l->onDoc = std::move(onData);
    return add(std::move(l), std::move(who), std::move(onError));
}

ListenerSet::Id ListenerSet::listenQuery(const QueryData& query, IdentityFn who,
                                         std::function<void(const ResultList&)> onData,
                                         ErrorFn onError) {
    auto l = queryListener(query);
    l->onQuery = std::move(onData);
    return add(std::move(l), std::move(who), std::move(onError));
}

ListenerSet::Id ListenerSet::listenCount(const QueryData& query, IdentityFn who,
                                         std::function<void(qint64)> onData, ErrorFn onError) {
    auto l = queryListener(query);
    l->isCount = true;
    l->onCount = std::move(onData);
    return add(std::move(l), std::move(who), std::move(onError));
}

std::shared_ptr<ListenerSet::Listener> ListenerSet::queryListener(const QueryData& query) {
    auto l = std::make_shared<Listener>();
    l->isQuery = true;
    l->path = query.collectionPath;
    l->query = query;
    l->orders = effectiveOrders(query);
    return l;
}

ListenerSet::Id ListenerSet::add(std::shared_ptr<Listener> l, IdentityFn who, ErrorFn onError) {
    l->id = nextId_++;
    l->who = std::move(who);
    l->viewed = source_.viewsCollection(l->isQuery ? l->path : path::parentOf(l->path));
    l->env = base::Environment::currentRef();
    l->onError = std::move(onError);
    listeners_[l->id] = l;
    (l->isQuery ? byCollection_ : byDocPath_)[l->path].insert(l->id);
    dirty_.insert(l->id);
    scheduleFlush();
    return l->id;
}

void ListenerSet::unlisten(Id id) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    const auto& l = it->second;
    auto& index = l->isQuery ? byCollection_ : byDocPath_;
    auto bucket = index.find(l->path);
    if (bucket != index.end()) {
        bucket->remove(id);
        if (bucket->isEmpty()) index.erase(bucket);
    }
    dirty_.remove(id);
    listeners_.erase(it);
}

qint64 ListenerSet::evaluationsOf(Id id) const {
    auto it = listeners_.find(id);
    return it == listeners_.end() ? 0 : it->second->evaluations;
}

qint64 ListenerSet::fullRunsOf(Id id) const {
    auto it = listeners_.find(id);
    return it == listeners_.end() ? 0 : it->second->fullRuns;
}

bool ListenerSet::followsCollection(const QString& collection) const {
    return byCollection_.contains(collection);
}

void ListenerSet::changed(const QString& path, const std::optional<StoredDoc>* now,
                          const QList<DocumentChange>* changes) {
    // A block record or a phone book changes what others are shown of its owner's document.
    if (const std::optional<QString> viewed = source_.viewedThrough(path))
        changed(*viewed, nullptr, nullptr);
    if (auto docs = byDocPath_.constFind(path); docs != byDocPath_.constEnd()) {
        for (Id id : *docs) dirty_.insert(id);
    }
    const QString parent = path::parentOf(path);
    auto queries = byCollection_.constFind(parent);
    if (queries != byCollection_.constEnd()) {
        const QString id = path::lastSegment(path);
        std::optional<StoredDoc> loaded;
        if (!now) {
            loaded = source_.stored(path);  // a damaged document lists as missing
            now = &loaded;
        }
        const bool viewed = source_.viewsCollection(parent);
        for (Id lid : *queries) {
            auto it = listeners_.find(lid);
            if (it == listeners_.end()) continue;
            Listener& l = *it->second;
            if (l.rerun) continue;  // already due for a full look
            if (viewed) {
                // Each listener judges the change on its reader's view of it.
                markViewChanged(l, id, **now);
                continue;
            }
            if (l.isCount) {
                if (!changes) {
                    l.rerun = true;
                    dirty_.insert(lid);
                    continue;
                }
                qint64 delta = 0;
                for (const DocumentChange& c : *changes) {
                    delta +=
                        qint64(c.after && matchesWithOrders(l.query, l.orders, id, *c.after)) -
                        qint64(c.before && matchesWithOrders(l.query, l.orders, id, *c.before));
                }
                if (delta == 0) continue;
                l.countDelta += delta;
                dirty_.insert(lid);
                continue;
            }
            const bool matches = *now && matchesWithOrders(l.query, l.orders, id, (*now)->data);
            // A document that is neither in the result nor matches now cannot change it.
            if (!matches && !l.ids.contains(id) && !l.changes.contains(id)) continue;
            l.changes.insert(id, *now ? std::optional(ResultDoc{id, (*now)->version, (*now)->data})
                                      : std::nullopt);
            dirty_.insert(lid);
        }
    }
    if (!dirty_.isEmpty()) scheduleFlush();
}

void ListenerSet::markViewChanged(Listener& l, const QString& id,
                                  const std::optional<StoredDoc>& now) {
    // What a count missed or gained depends on views of documents as they were: it is taken
    // again (counts of these collections are seldom listened to).
    if (l.isCount) {
        l.rerun = true;
        dirty_.insert(l.id);
        return;
    }
    std::optional<ResultDoc> seen;
    if (now) {
        if (std::optional<Fields> data = source_.viewOf(l.reader(), l.path, id, now->data))
            seen = ResultDoc{id, now->version, std::move(*data)};
    }
    const bool matches = seen && matchesWithOrders(l.query, l.orders, id, seen->data);
    if (!matches && !l.ids.contains(id) && !l.changes.contains(id)) return;
    l.changes.insert(id, std::move(seen));
    dirty_.insert(l.id);
}

void ListenerSet::markAllDirty() {
    for (const auto& entry : listeners_) {
        entry.second->rerun = true;
        dirty_.insert(entry.first);
    }
    if (!dirty_.isEmpty()) scheduleFlush();
}

void ListenerSet::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, &ListenerSet::flush, Qt::QueuedConnection);
}

void ListenerSet::deliverPending() {
    if (flushScheduled_) flush();
}

void ListenerSet::flush() {
    flushScheduled_ = false;
    QList<Id> ids = dirty_.values();
    dirty_.clear();
    std::sort(ids.begin(), ids.end());
    for (Id id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        std::shared_ptr<Listener> keep = it->second;  // a callback may unlisten it
        keep->env.run([&] { evaluate(*keep); });
    }
}

void ListenerSet::evaluate(Listener& l) {
    ++l.evaluations;
    const Identity who = l.reader();
    const bool incremental = !l.rerun && l.delivered && l.lastError.isEmpty();
    try {
        if (l.isCount) {
            qint64 value = l.count + l.countDelta;
            // A capped count cannot tell from a change what lies past its cap.
            if (!incremental || l.query.limit >= 0) {
                ++l.fullRuns;
                value = source_.count(l.query, who);
            } else {
                source_.checkQuery(who, l.query);
            }
            l.rerun = false;
            l.countDelta = 0;
            if (l.delivered && l.lastError.isEmpty() && value == l.count) return;
            l.count = value;
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onCount;
            onData(value);
        } else if (l.isQuery) {
            // Whether l.result is still what was delivered last.
            bool asDelivered = true;
            if (incremental) {
                QHash<QString, std::optional<ResultDoc>> changes = std::move(l.changes);
                l.changes.clear();
                // In place: pieces a delivery still holds are copied before they change.
                const ResultUpdate update =
                    applyChanges(l.query, l.orders, l.result, l.ids, changes);
                if (update == ResultUpdate::Unchanged) return;
                asDelivered = false;
                if (update == ResultUpdate::Changed) {
                    // Judged again as a full run would be: the caller or the documents the
                    // rules look at (the chat of its messages) may have changed.
                    source_.checkQuery(who, l.query);
                    l.delivered = true;
                    auto onData = l.onQuery;
                    onData(l.result);
                    return;
                }
            }
            ++l.fullRuns;
            l.rerun = false;
            l.changes.clear();
            QList<ResultDoc> docs = source_.query(l.query, who);
            if (asDelivered && l.delivered && l.lastError.isEmpty() &&
                docs.size() == l.result.size() &&
                std::equal(docs.begin(), docs.end(), l.result.begin(),
                           [&l](const ResultDoc& a, const ResultDoc& b) {
                               return a.id == b.id && a.version == b.version &&
                                      (!l.viewed || a.data == b.data);
                           })) {
                return;
            }
            l.result = ResultList(docs);
            l.ids.clear();
            for (const ResultDoc& d : l.result) l.ids.insert(d.id);
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onQuery;
            onData(l.result);
        } else {
            std::optional<StoredDoc> doc = source_.read(l.path, who);
            QList<QPair<QString, qint64>> signature{{l.path, doc ? doc->version : 0}};
            std::optional<Fields> view;
            if (l.viewed && doc) view = doc->data;
            if (l.delivered && l.lastError.isEmpty() && signature == l.signature &&
                view == l.deliveredView)
                return;
            l.signature = std::move(signature);
            l.deliveredView = std::move(view);
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onDoc;
            onData(doc);
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (l.delivered && l.lastError == text) return;
        l.delivered = true;
        l.lastError = text;
        l.signature.clear();
        l.result.clear();
        l.ids.clear();
        l.changes.clear();
        auto onError = l.onError;
        if (onError) onError(std::current_exception());
    }
}

}  // namespace backend::local
