#pragma once

#include <QString>
#include <QStringList>

#include "backend/value.h"

namespace backend::local {

// Lenient reads of stored documents, which the stand-in also meets from other writers: a
// missing field, or one of another kind, reads as empty.
[[nodiscard]] inline QString textOf(const Fields& data, const QString& key) {
    return data.value(key).toString();
}
// The strings of an array field (elements of other kinds are skipped).
[[nodiscard]] QStringList stringsOf(const Fields& data, const QString& key);
// The members of a call as its writers keep them (an older call lists only caller and callee).
[[nodiscard]] QStringList callMembers(const Fields& call);

}  // namespace backend::local
