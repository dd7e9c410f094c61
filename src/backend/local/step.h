#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/path.h"

namespace backend::local {

// One attempt of the stand-in's read-modify-write: what it reads is remembered with its version,
// and its writes commit only when nothing it read has changed meanwhile.
class Step final {
public:
    explicit Step(Engine& store) : store_(store) {}

    // The store itself, for reads that need not hold until the commit (a count that other
    // joins change all the time, a display name).
    [[nodiscard]] Engine& store() const { return store_; }

    std::optional<Fields> read(const QString& path) {
        auto doc = store_.read(path, Identity::standIn());
        seen_.insert(path, doc ? doc->version : 0);
        return doc ? std::optional<Fields>(doc->data) : std::nullopt;
    }
    QList<ResultDoc> list(const QString& collectionPath) {
        QueryData q;
        q.collectionPath = collectionPath;
        QList<ResultDoc> docs = store_.query(q, Identity::standIn());
        for (const ResultDoc& d : docs) seen_.insert(path::join(collectionPath, d.id), d.version);
        return docs;
    }
    void update(const QString& path, const Fields& dotted) {
        writes_.append(Write{Write::Type::Update, path, dotted});
    }
    void merge(const QString& path, const Fields& data) {
        writes_.append(Write{Write::Type::Merge, path, data});
    }
    void set(const QString& path, const Fields& data) {
        writes_.append(Write{Write::Type::Set, path, data});
    }
    void remove(const QString& path) { writes_.append(Write{Write::Type::Delete, path, {}}); }
    // A refusal that still keeps this attempt's writes (a counted wrong passcode).
    void refuseAfterCommit(const char* code, const QString& message) {
        refusal_.emplace(QString::fromLatin1(code), message);
    }

    bool commit() {
        return writes_.isEmpty() || store_.commit(writes_, Identity::standIn(), &seen_);
    }
    void throwRefusal() const {
        if (refusal_) throw *refusal_;
    }

private:
    Engine& store_;
    QHash<QString, qint64> seen_;
    QList<Write> writes_;
    std::optional<BackendError> refusal_;
};

// How often a read-modify-write is tried again while other writes get in between.
inline constexpr int kStepAttempts = 5;

// Runs `body` in fresh steps until one commits (a step that writes nothing always does); its
// answer, or none when every attempt met a change. A refusal kept for after the commit is thrown.
template <typename T>
std::optional<T> tryInSteps(Engine& store, const std::function<T(Step&)>& body) {
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        Step step(store);
        T result = body(step);
        if (step.commit()) {
            step.throwRefusal();
            return result;
        }
    }
    return std::nullopt;
}

// A read-modify-write that awaits something between its decision and its writes (the media
// server admitting someone): `decide` reads and decides in a step, `act` awaits on that
// decision, `write` adds the step's writes from both, which commit only when nothing the step
// read has changed; else `undo` takes back what `act` did and the decision is taken again.
// A refusal thrown by `decide` ends it there.
template <typename Decision, typename Outcome>
struct AwaitedStep {
    std::function<Decision(Step&)> decide;
    std::function<QCoro::Task<Outcome>(Decision)> act;
    std::function<void(Step&, const Decision&, const Outcome&)> write;
    std::function<QCoro::Task<>(Decision, Outcome)> undo;
};

// The decision and outcome of the attempt that committed, or none when every attempt met a
// change (`store` outlives the awaits).
template <typename Decision, typename Outcome>
QCoro::Task<std::optional<std::pair<Decision, Outcome>>> tryInAwaitedSteps(
    Engine* store, AwaitedStep<Decision, Outcome> steps) {
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        Step step(*store);
        Decision decision = steps.decide(step);
        Outcome outcome = co_await steps.act(decision);
        steps.write(step, decision, outcome);
        if (step.commit()) {
            step.throwRefusal();
            co_return std::make_optional(std::make_pair(std::move(decision), std::move(outcome)));
        }
        co_await steps.undo(std::move(decision), std::move(outcome));
    }
    co_return std::nullopt;
}

}  // namespace backend::local
