#include "backend/local/field_reads.h"

namespace backend::local {

QStringList stringsOf(const Fields& data, const QString& key) {
    QStringList out;
    if (const Array* a = data.value(key).asArray()) {
        for (const Value& v : *a) {
            if (auto s = v.asString()) out.append(*s);
        }
    }
    return out;
}

QStringList callMembers(const Fields& call) {
    QStringList members = stringsOf(call, QStringLiteral("memberIds"));
    if (!members.isEmpty()) return members;
    QStringList invitees = stringsOf(call, QStringLiteral("inviteeIds"));
    const QString callee = textOf(call, QStringLiteral("calleeId"));
    if (invitees.isEmpty() && !callee.isEmpty()) invitees = QStringList{callee};
    return QStringList{textOf(call, QStringLiteral("callerId"))} + invitees;
}

}  // namespace backend::local
