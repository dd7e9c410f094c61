#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "backend/value.h"

namespace backend {
struct QueryData;
}

namespace backend::local {

// Who a request acts for. `admin` is the stand-in's own access (its functions and the
// companion tool), which the rules do not restrict.
struct Identity {
    QString uid;    // empty: nobody signed in
    QString phone;  // E.164 number verified by the authentication service, if any
    QString email;
    bool anonymous = false;
    bool admin = false;
    QString linkId;  // the pairing a computer's session came from; empty for any other

    // The stand-in's own access, for what its functions and timers do on the backend's behalf.
    [[nodiscard]] static Identity standIn() {
        Identity who;
        who.admin = true;
        return who;
    }
};

enum class Access { Get, List, Create, Update, Delete };

// One read or write as the rules see it. A List (a query, its count or its live form) is judged
// before anything is read: `query` holds its constraints, the last of `segments` is empty and
// `before` is null, so that the answer depends on the path, the caller and the constraints alone.
struct RuleRequest {
    Access access = Access::Get;
    QString path;
    QStringList segments;
    const Identity* identity = nullptr;
    const QueryData* query = nullptr;  // a List's
    const Fields* before = nullptr;    // the stored document; null when missing
    const Fields* after = nullptr;     // what a write leaves; null for reads and deletes
    // Other documents: as stored, and as the batch being checked would leave them.
    std::function<std::optional<Fields>(const QString& path)> get;
    std::function<std::optional<Fields>(const QString& path)> getAfter;
    // Stored documents of a collection whose field equals a value (at most `limit`), with their
    // ids.
    std::function<QList<std::pair<QString, Fields>>(const QString& collection, const QString& field,
                                                    const Value& value, int limit)>
        findWhere;
};

class Rules {
public:
    virtual ~Rules() = default;
    [[nodiscard]] virtual bool allows(const RuleRequest& request) const = 0;
};

class AllowAllRules final : public Rules {
public:
    [[nodiscard]] bool allows(const RuleRequest&) const override { return true; }
};

}  // namespace backend::local
