#pragma once

#include <QtGlobal>
#include <optional>

#include "backend/value.h"

namespace backend::local {

struct StoredDoc {
    Fields data;
    qint64 version = 0;  // the commit that wrote it
};

// One commit's change of a document: what it found and what it left (none: missing).
struct DocumentChange {
    std::optional<Fields> before;
    std::optional<Fields> after;
};

}  // namespace backend::local
