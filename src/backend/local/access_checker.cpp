/*
 * Decides one request in a fixed order: no identity is refused, an admin passes at once, and other
 * callers are held to the rules the policy has. Refusal is an exception, so a plain return means
 * go ahead.
 */
#include "backend/local/access_checker.h"

#include "backend/errors.h"
#include "backend/query.h"

namespace backend::local {
namespace {

[[noreturn]] void refuseAccess() {
    throw BackendError(QString::fromLatin1(code::kPermissionDenied),
                       QStringLiteral("Missing or insufficient permissions."));
}

// The top-level field a filter or an order reads ("a.b" reads "a").
QString topField(const QString& field) {
    return field.section(u'.', 0, 0);
}

// Filtering or sorting by a hidden field would give its value away through which documents come
// back and in what order. The document id is exempt, being no stored field.
bool readsHiddenField(const QueryData& q, const Identity& reader, const ReaderViews& views) {
    const QLatin1String documentId(kDocumentId);
    for (const Filter& f : q.filters) {
        if (f.field != documentId && views.mayHide(q, reader, topField(f.field))) return true;
    }
    for (const OrderBy& o : q.orders) {
        if (o.field != documentId && views.mayHide(q, reader, topField(o.field))) return true;
    }
    return false;
}

}  // namespace

void checkAccess(const AccessRequest& request, const StorePolicy& policy, const StoreReads& reads) {
    if (!request.identity) refuseAccess();
    if (request.identity->admin) return;
    RuleRequest r;
    r.access = request.kind;
    r.identity = request.identity;
    r.get = reads.get;
    r.getAfter = reads.getAfter ? reads.getAfter : reads.get;
    r.findWhere = reads.findWhere;
    if (request.kind == Access::List) {
        if (!request.query) refuseAccess();
        if (policy.views && readsHiddenField(*request.query, *request.identity, *policy.views))
            refuseAccess();
        r.query = request.query;
        // The empty last segment keeps the shape of a document's path while no document is named:
        // "users/u1/blocked" becomes "users/u1/blocked/" with the segments users, u1, blocked and
        // "".
        r.path = request.path + u'/';
        r.segments = request.path.split(u'/');
        r.segments.append(QString());
    } else {
        r.path = request.path;
        r.segments = request.path.split(u'/');
        r.before = request.before;
        r.after = request.after;
    }
    if (policy.rules && !policy.rules->allows(r)) refuseAccess();
}

}  // namespace backend::local
