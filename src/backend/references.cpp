/*
 * Turns document and collection paths into reads, writes and listeners on a Firestore. Validity is
 * worked out once, when a reference is built, and a bad path is reported only when an operation
 * runs. Each document write becomes a commit holding a single write. A collection passes its bad
 * path on as the query's refusal reason, so the inherited query methods report it without a check
 * of their own.
 */
#include "backend/references.h"

#include "backend/firestore.h"
#include "backend/path.h"
#include "base/random.h"

namespace backend {
namespace {

BackendError invalidPath(const QString& path) {
    return BackendError(
        QString::fromLatin1(code::kInvalidArgument),
        QStringLiteral(
            "Invalid path \"%1\": segments may not be empty, \".\" or \"..\", or contain \"/\".")
            .arg(path));
}

// The path is taken by value because the coroutine must not depend on the reference that started
// it.
QCoro::Task<DocumentSnapshot> failGet(QString path) {
    throw invalidPath(path);
    co_return DocumentSnapshot();
}

QCoro::Task<> failWrite(QString path) {
    throw invalidPath(path);
    co_return;
}

}  // namespace

// Validity is computed from the member, as the parameter has been moved from by then. This relies
// on path_ being declared before valid_.
DocumentReference::DocumentReference(Firestore* firestore, QString path)
    : firestore_(firestore), path_(std::move(path)), valid_(path::isValidDocumentPath(path_)) {}

QString DocumentReference::id() const {
    return path::lastSegment(path_);
}

CollectionReference DocumentReference::parent() const {
    return {firestore_, path::parentOf(path_)};
}

// The id is not checked here; the new reference judges the joined path. From "a/b", the id "c"
// gives "a/b/c", whose three segments make a collection path.
CollectionReference DocumentReference::collection(const QString& id) const {
    return {firestore_, path_ + u'/' + id};
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const {
    if (!valid_) return failGet(path_);
    return firestore_->getDocument(path_);
}

QCoro::Task<> DocumentReference::set(const Fields& data, SetOptions options) const {
    if (!valid_) return failWrite(path_);
    // Merge and replace differ only in the write's type.
    Write w{options.merge ? Write::Type::Merge : Write::Type::Set, path_, data, true};
    return firestore_->commit({w});
}

QCoro::Task<> DocumentReference::update(const Fields& fields) const {
    if (!valid_) return failWrite(path_);
    return firestore_->commit({Write{Write::Type::Update, path_, fields, true}});
}

QCoro::Task<> DocumentReference::remove() const {
    if (!valid_) return failWrite(path_);
    return firestore_->commit({Write{Write::Type::Delete, path_, {}, true}});
}

base::Subscription DocumentReference::listen(
    std::function<void(const DocumentSnapshot&)> onData,
    std::function<void(std::exception_ptr)> onError) const {
    if (!onError) onError = [](std::exception_ptr) {};
    if (!valid_) {
        auto alive = std::make_shared<bool>(true);
        // The handler captures a copy of the path, so it can still build the message if this
        // reference is gone when it runs.
        base::detail::postGuarded(
            alive, [onError, p = path_] { onError(std::make_exception_ptr(invalidPath(p))); });
        return base::Subscription([alive]() mutable { alive.reset(); });
    }
    return firestore_->listenDocument(path_, std::move(onData), std::move(onError));
}

base::Stream<DocumentSnapshot> DocumentReference::snapshots() const {
    DocumentReference self = *this;
    return base::Stream<DocumentSnapshot>([self](base::Stream<DocumentSnapshot>::DataFn onData,
                                                 base::Stream<DocumentSnapshot>::ErrorFn onError) {
        return self.listen(std::move(onData), std::move(onError));
    });
}

CollectionReference::CollectionReference(Firestore* firestore, QString path)
    : Query(firestore, QueryData{std::move(path), {}, {}, -1, {}}) {
    valid_ = path::isValidCollectionPath(data_.collectionPath);
    // Builders copy this reason with the rest of the data, so a query derived from a bad
    // collection fails too.
    if (!valid_) data_.invalidReason = invalidPath(data_.collectionPath).message();
}

QString CollectionReference::id() const {
    return path::lastSegment(data_.collectionPath);
}

DocumentReference CollectionReference::doc() const {
    return doc(base::randomId(20));
}

// The trailing slash in the refused case adds an empty last segment, which always fails the path
// check. Without it, the id "x/y/z" in collection "c" would give "c/x/y/z", a valid path to a
// document elsewhere.
DocumentReference CollectionReference::doc(const QString& id) const {
    // An invalid id leaves an invalid reference: "a/b" as an id would address another document.
    if (!path::isValidSegment(id))
        return {firestore_, data_.collectionPath + u'/' + id + QStringLiteral("/")};
    return {firestore_, data_.collectionPath + u'/' + id};
}

namespace {
// The reference and the fields are taken by value, as they must last across the await. The
// reference is returned only once the write has succeeded. A bad collection path gives a bad
// document path, so set throws first.
QCoro::Task<DocumentReference> addImpl(DocumentReference ref, Fields data) {
    co_await ref.set(data);
    co_return ref;
}
}  // namespace

QCoro::Task<DocumentReference> CollectionReference::add(const Fields& data) const {
    return addImpl(doc(), data);
}

}  // namespace backend
